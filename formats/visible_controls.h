#pragma once
// Control characters shown for what they are, in caret notation, so that a text from a stranger
// (another user's door, a planted file, a caller's name in a log) cannot move a terminal's cursor,
// set its title or clipboard, or end a line where it seems to: ESC is "^[", CR "^M", BEL "^G",
// DEL "^?". Every other byte stays as it is; a caret itself is left alone.

#include <string>
#include <string_view>

namespace kivot {

std::string visibleControls(std::string_view text);

}  // namespace kivot
