#pragma once
// Small text rules the door applies to what it reads and shows: numbers read as BASIC's VAL reads
// them, fields cut or padded to their columns, and control characters from shared files blanked.

#include <string>
#include <string_view>

namespace kivot::door {

// A number as BASIC's VAL reads it: blanks anywhere are skipped, then a sign, digits, a fraction
// and an exponent (E or D); reading stops at the first other character; no digits give 0.
double basicValue(std::string_view text);
// Rounded as BASIC's CINT and CLNG round (halves to even); values beyond the signed 32-bit range
// are held at its ends.
long roundedWhole(double value);

// The text cut to `width` characters or padded with blanks up to it.
std::string fitTo(std::string_view text, std::size_t width);
// Right-aligned in `width` columns (longer texts are kept whole).
std::string rightAligned(std::string_view text, std::size_t width);
// Characters 0 to 31 and 127 become blanks, so that a text another program or caller put into a
// shared file cannot carry escape sequences or AVATAR codes to the callers who are shown it.
std::string blankControls(std::string_view text);

}  // namespace kivot::door
