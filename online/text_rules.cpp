#include "online/text_rules.h"

#include <algorithm>
#include <cstdint>

#include "formats/byte_scan.h"
#include "formats/cp437.h"

namespace kivot::online {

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

std::string_view trimmed(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

namespace {

// Eight bytes at a time up to a group that holds one, then one by one.
bool hasControls(std::string_view text) {
  std::size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    const std::uint64_t x = byte_scan::load(text.data() + i);
    if ((byte_scan::below(x, 32) | byte_scan::equal(x, 127)) != 0) break;
  }
  return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                     [](char c) { return isControlCode(c); });
}

}  // namespace

std::string blankControls(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isControlCode(c)) c = ' ';
  return out;
}

std::string_view blankControls(std::string_view text, std::string& scratch) {
  if (!hasControls(text)) return text;
  scratch = blankControls(text);
  return scratch;
}

}  // namespace kivot::online
