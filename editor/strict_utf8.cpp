#include "editor/strict_utf8.h"

#include <cstdio>

#include "formats/cp437.h"
#include "formats/utf8.h"

namespace kivot::editor {

StrictCp437 strictUtf8ToCp437(std::string_view utf8) {
  StrictCp437 out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Step step = decodeUtf8Step(utf8.substr(i));
    if (step.kind != Utf8Step::Kind::Char) {
      out.problem = Utf8Problem{true, i, "not UTF-8"};
      return out;
    }
    const std::size_t length = step.length;
    const char32_t cp = step.codePoint;
    int byte = unicodeToCp437(cp);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      out.problem =
          Utf8Problem{false, i, "\"" + std::string(utf8.substr(i, length)) + "\" (" + code + ") has no CP437 form"};
      return out;
    }
    out.text += static_cast<char>(byte);
    i += length;
  }
  return out;
}

std::string_view withoutByteOrderMark(std::string_view utf8) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (utf8.substr(0, kMark.size()) == kMark) utf8.remove_prefix(kMark.size());
  return utf8;
}

}  // namespace kivot::editor
