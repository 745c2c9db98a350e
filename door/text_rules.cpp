#include "door/text_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kivot::door {

std::string fitTo(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string rightAligned(std::string_view text, std::size_t width) {
  std::string out(text.size() < width ? width - text.size() : 0, ' ');
  out += text;
  return out;
}

namespace {

bool isControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 32 || b == 127;
}

// Whether any of the eight bytes at p is a control character: one below 32 or one that is 127.
bool anyControl(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  const std::uint64_t del = x ^ (kOnes * 127);
  return (((x - kOnes * 32) & ~x) | ((del - kOnes) & ~del)) & kHighBits;
}

// Eight bytes at a time up to a group that may hold one, then one by one.
bool hasControls(std::string_view text) {
  std::size_t i = 0;
  while (text.size() - i >= 8 && !anyControl(text.data() + i)) i += 8;
  return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), isControl);
}

}  // namespace

std::string blankControls(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isControl(c)) c = ' ';
  return out;
}

std::string_view blankControls(std::string_view text, std::string& scratch) {
  if (!hasControls(text)) return text;
  scratch = blankControls(text);
  return scratch;
}

}  // namespace kivot::door
