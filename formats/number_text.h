#pragma once
// Numbers as text: read from a command line or a field the SysOp filled in, and written as BASIC
// writes them.

#include <string>
#include <string_view>

namespace kivot {

// The number a text starts with, as BASIC's VAL reads it: blanks in front skipped, an optional
// sign, digits with an optional fraction and exponent ("2.5", "-3", ".5", "1E3"). Whatever follows
// is ignored; a text that does not start with a number is 0. Numbers too large for a double give
// plus or minus infinity.
double leadingNumber(std::string_view text);

// Rounds to the nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// The number as BASIC's STR$ writes it: a blank in front of one that is not negative (" 45", "-3").
std::string basicNumberText(long n);

}  // namespace kivot
