#pragma once
// UTF-8 that a SysOp wrote (a configuration's text form, a header), turned into CP437 only when
// every character has a CP437 form: the tools refuse what they cannot store instead of writing '?'.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kivot::editor {

struct Utf8Problem {
  bool notUtf8;         // false: valid UTF-8, but a character has no CP437 form
  std::size_t offset;   // of the first byte that could not be taken
  std::string message;  // "not UTF-8", or which character has no CP437 form
};

struct StrictCp437 {
  std::string text;                    // CP437, complete when there is no problem
  std::optional<Utf8Problem> problem;  // the first one
};

StrictCp437 strictUtf8ToCp437(std::string_view utf8);

// The text without the byte order mark that Windows editors (Notepad) put at a UTF-8 file's start.
std::string_view withoutByteOrderMark(std::string_view utf8);

}  // namespace kivot::editor
