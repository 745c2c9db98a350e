#include "editor/strict_utf8.h"

#include <cstdio>

#include "formats/cp437.h"

namespace kivot::editor {

namespace {

// The length of the sequence a lead byte starts, 0 for a byte that cannot start one.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

StrictCp437 strictUtf8ToCp437(std::string_view utf8) {
  StrictCp437 out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = sequenceLength(lead);
    char32_t cp = length == 1 ? lead : static_cast<char32_t>(lead & (0x7Fu >> length));
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8 either.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (cp < kSmallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valid = false;
    if (!valid) {
      out.problem = Utf8Problem{true, i, "not UTF-8"};
      return out;
    }
    int byte = unicodeToCp437(cp);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      out.problem = Utf8Problem{false, i, "\"" + std::string(utf8.substr(i, length)) + "\" (" + code + ") has no CP437 form"};
      return out;
    }
    out.text += static_cast<char>(byte);
    i += length;
  }
  return out;
}

}  // namespace kivot::editor
