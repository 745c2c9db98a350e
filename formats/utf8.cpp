#include "formats/utf8.h"

#include <cstdint>

namespace kivot {

Utf8Step decodeUtf8Step(std::string_view bytes) {
  auto byteAt = [bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byteAt(0);
  if (lead < 0x80) return {Utf8Step::Kind::Char, 1, lead};
  const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (n == 0) return {Utf8Step::Kind::Invalid, 1};
  char32_t cp = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if (k >= bytes.size()) return {Utf8Step::Kind::Incomplete, k};
    const std::uint8_t c = byteAt(k);
    // The second byte's range excludes overlongs, surrogates and code points past 10FFFFh.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (k == 1 && lead == 0xE0) lo = 0xA0;
    if (k == 1 && lead == 0xED) hi = 0x9F;
    if (k == 1 && lead == 0xF0) lo = 0x90;
    if (k == 1 && lead == 0xF4) hi = 0x8F;
    if (c < lo || c > hi) return {Utf8Step::Kind::Invalid, k};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Utf8Step::Kind::Char, n, cp};
}

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Step step = decodeUtf8Step(text);
    if (step.kind != Utf8Step::Kind::Char) return false;
    text.remove_prefix(step.length);
  }
  return true;
}

}  // namespace kivot
