#include "editor/number_text.h"

#include <algorithm>
#include <cstddef>

#include "formats/number_text.h"

namespace kivot::editor {

bool isUnsignedNumber(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.front() == '+') text.remove_prefix(1);
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

std::uint8_t recordByteFromText(std::string_view text) {
  return static_cast<std::uint8_t>(std::clamp(roundHalfEven(leadingNumber(text)), 0.0, 255.0));
}

}  // namespace kivot::editor
