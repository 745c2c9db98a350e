#pragma once
// Numbers as text, all in one place: the three rules by which the programs read a number from a
// text, side by side, each named for the rule it follows and saying who uses it; rounding; and
// numbers written, alone and in print zones, as BASIC writes them.
//
// The reading rules part on blanks inside a number, on "&H" and on fractions:
//
//   text      leadingNumber  basicValue  textToNumber
//   "1 000"   1              1000        1
//   "&H1F"    0              0           31
//   "2.5"     2.5            2.5         2
//   "+5"      5              5           0

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kivot {

// The number a text starts with: blanks and tabs in front skipped, an optional sign, digits with
// an optional fraction and exponent (E or D: "2.5", "-3", ".5", "1E3"). Reading stops at the first
// other character, a blank included; a text that does not start with a number is 0. Numbers too
// large for a double give plus or minus infinity.
// The editor's number fields (the largest-number check and the record byte) and the cleaner's
// node count read their numbers so.
double leadingNumber(std::string_view text);

// A number as BASIC's VAL reads it: blanks, tabs and line feeds anywhere in the text are skipped,
// then the leading number is read as above ("1 2" is 12). "&H" is not read: "&H1F" is 0.
// The door reads the numbers of drop files (the CALLINFO.BBS speed code, the CHAIN.TXT seconds
// left) and the destination node the caller types so.
double basicValue(std::string_view text);

// The driver's Text to number: blanks in front skipped; then either "&H" and every character after
// it taken as a hexadecimal digit, or an optional minus and the decimal digits up to the first
// other character; no digits give 0. Whole numbers only, in 32-bit arithmetic that wraps.
// The driver reads the minutes left of its string table so, and the door the port and the
// emulation code of the drop file (to choose the caller's line and to hand both to the driver).
std::int32_t textToNumber(std::string_view text);

// Rounds to the nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4), as
// BASIC's CINT and CLNG round.
double roundHalfEven(double value);
// The same, held at the ends of the signed 32-bit range (CLNG's range) beyond it.
long roundedWhole(double value);

// The number as BASIC's STR$ writes it: a blank in front of one that is not negative (" 45", "-3").
std::string basicNumberText(long n);

// What BASIC's PRINT a, b, ... puts on an 80-column screen from the cursor's `column`: each number
// as STR$ writes it with a blank behind; each one after the first at the start of the next
// 14-column print zone (columns 1, 15, 29, ... 71), or at the start of the next row when no zone
// is left on this one. A number that would cross the right edge starts the next row. Rows end
// with CR LF; none follows the last number.
std::string printedInZones(std::initializer_list<long> numbers, int column);

}  // namespace kivot
