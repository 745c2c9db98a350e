#include "door/text_rules.h"

#include <cctype>
#include <cstdlib>

#include "formats/number_text.h"

namespace kivot::door {

double basicValue(std::string_view text) {
  std::string number;
  bool digits = false, point = false, exponent = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    bool accept = false;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      accept = digits = true;
    } else if (c == '+' || c == '-') {
      accept = number.empty() || number.back() == 'E';
    } else if (c == '.') {
      accept = !point && !exponent;
      point = true;
    } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      accept = digits && !exponent;
      exponent = true;
      c = 'E';
    }
    if (!accept) break;
    number += c;
  }
  if (!digits) return 0;
  return std::strtod(number.c_str(), nullptr);
}

long roundedWhole(double value) {
  double r = roundHalfEven(value);
  if (!(r > -2147483648.0)) return -2147483647L - 1;
  if (!(r < 2147483647.0)) return 2147483647L;
  return static_cast<long>(r);
}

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

std::string blankControls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return out;
}

}  // namespace kivot::door
