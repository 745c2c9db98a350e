#include "editor/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kivot::editor {

namespace {

struct ScannedNumber {
  double value = 0;
  bool negative = false;
  bool hasDigits = false;
  std::size_t end = 0;  // index behind the number
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

ScannedNumber scanNumber(std::string_view text) {
  ScannedNumber n;
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return n;
  if (text[i] == '+' || text[i] == '-') n.negative = text[i++] == '-';
  for (; i < text.size() && isDigit(text[i]); ++i) {
    n.value = n.value * 10 + (text[i] - '0');
    n.hasDigits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (double scale = 0.1; i < text.size() && isDigit(text[i]); ++i, scale /= 10) {
      n.value += (text[i] - '0') * scale;
      n.hasDigits = true;
    }
  }
  if (!n.hasDigits) return {};
  if (n.negative) n.value = -n.value;
  n.end = i;
  return n;
}

}  // namespace

double leadingNumber(std::string_view text) { return scanNumber(text).value; }

bool isUnsignedNumber(std::string_view text) {
  ScannedNumber n = scanNumber(text);
  return n.hasDigits && !n.negative && text.find_first_not_of(' ', n.end) == std::string_view::npos;
}

std::uint8_t recordByteFromText(std::string_view text) {
  // nearbyint rounds in the default mode, to nearest with halves to even.
  return static_cast<std::uint8_t>(std::clamp(std::nearbyint(leadingNumber(text)), 0.0, 255.0));
}

}  // namespace kivot::editor
