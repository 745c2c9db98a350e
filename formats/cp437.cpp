#include "formats/cp437.h"

#include "formats/utf8.h"

namespace kivot {

void appendUtf8CodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUtf8(std::string& out, std::uint8_t cp437) { appendUtf8CodePoint(out, kCp437ToUnicode[cp437]); }

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) appendUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    auto b = static_cast<std::uint8_t>(c);
    if (isControlCode(b))
      out.push_back(c);
    else
      appendUtf8(out, b);
  }
  return out;
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Step step = decodeUtf8Step(utf8);
    if (step.kind != Utf8Step::Kind::Char) {
      out.push_back('?');  // each byte that starts no character
      utf8.remove_prefix(1);
      continue;
    }
    const int c = unicodeToCp437(step.codePoint);
    out.push_back(c < 0 ? '?' : static_cast<char>(c));
    utf8.remove_prefix(step.length);
  }
  return out;
}

}  // namespace kivot
