#pragma once
// One UTF-8 character at the head of a byte stream, decoded strictly: overlong forms, surrogates
// and code points past 10FFFFh are invalid. The keyboard decoder and the caller's line share it,
// so the console and the line take the same bytes as the same character.

#include <cstddef>
#include <string_view>

namespace kivot {

struct Utf8Step {
  enum class Kind {
    Char,        // a whole character of `length` bytes
    Invalid,     // `length` bytes that start no character: drop them, the next byte starts afresh
    Incomplete,  // a valid start that needs more bytes
  };
  Kind kind;
  std::size_t length = 0;
  char32_t codePoint = 0;
};

// The step at the head of bytes (not empty). An ASCII byte is a character of one byte.
Utf8Step decodeUtf8Step(std::string_view bytes);

// Well-formed UTF-8 from end to end, by the same rules (a sequence cut off at the end is not).
bool isValidUtf8(std::string_view text);

}  // namespace kivot
