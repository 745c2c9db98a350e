#pragma once
// AVATAR (AVT/0+) as a terminal takes it: ^V leads a command, whose command byte and parameter
// bytes are taken as they are; ^Y repeats a character, the character and then the count. The
// driver sends these, the local screen interprets them, and a UTF-8 caller's line must know which
// bytes are parameters (never converted) and which are characters shown.

#include <array>
#include <cstdint>
#include <string_view>

namespace kivot::avatar {

inline constexpr std::uint8_t kLead = 22, kRepeat = 25;
inline constexpr std::uint8_t kSetAttribute = 1, kMoveCursor = 8, kFillArea = 13, kRepeatPattern = kRepeat;

// The parameter bytes after each command byte, a letter a byte: 'r' a number (attribute, row,
// column, count), 'c' a character shown, 'L' the length of a pattern (that many pattern bytes and
// a count follow). Empty for a command without parameters; null for a byte that is no command.
inline constexpr std::array<const char*, 26> kCommandParameters = [] {
  std::array<const char*, 26> t{};
  t[kSetAttribute] = "r";
  for (std::size_t c = 2; c <= 7; ++c) t[c] = "";  // blink, cursor up, down, left, right, clear to end of line
  t[kMoveCursor] = "rr";                           // row, column
  t[9] = "";                                       // insert mode on
  t[10] = t[11] = "rrrrr";                         // scroll up, down: lines and the area's corners
  t[12] = "rrr";                                   // clear area: attribute, rows, columns
  t[kFillArea] = "rcrr";                           // attribute, the character, rows, columns
  t[14] = "";                                      // delete character
  t[kRepeatPattern] = "L";
  return t;
}();

// The parameter bytes of ^Y: the character, the count.
inline constexpr const char* kRepeatParameters = "cr";

// The fixed parameter bytes of a command, -1 for a byte that is no command.
constexpr int parameterCount(std::uint8_t command) {
  if (command >= kCommandParameters.size() || kCommandParameters[command] == nullptr) return -1;
  return static_cast<int>(std::string_view(kCommandParameters[command]).size());
}

}  // namespace kivot::avatar
