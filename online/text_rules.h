#pragma once
// Small text rules the door applies to what it shows: fields cut or padded to their columns, and
// control characters from shared files blanked. (Numbers are read by formats/number_text.)

#include <string>
#include <string_view>

namespace kivot::online {

// The text cut to `width` characters or padded with blanks up to it.
std::string fitTo(std::string_view text, std::size_t width);
// Right-aligned in `width` columns (longer texts are kept whole).
std::string rightAligned(std::string_view text, std::size_t width);
// Without the blanks at its ends, or at its end alone (tabs and other controls are kept).
std::string_view trimmed(std::string_view text);
std::string_view withoutTrailingBlanks(std::string_view text);
// Characters 0 to 31 and 127 become blanks, so that a text another program or caller put into a
// shared file cannot carry escape sequences or AVATAR codes to the callers who are shown it.
std::string blankControls(std::string_view text);
// The same without a copy where nothing needs blanking: the text itself, or else its blanked
// copy, kept in `scratch`.
std::string_view blankControls(std::string_view text, std::string& scratch);

}  // namespace kivot::online
