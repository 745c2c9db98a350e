#include "formats/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kivot {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsFrom(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  return pos;
}

// For a number out of the range of a double: whether it is too large (rather than too small). Its
// decimal magnitude is where its first significant digit stands, moved by the exponent.
bool isLarge(std::string_view whole, std::string_view fraction, std::string_view exponent) {
  std::string digits = std::string(whole) + std::string(fraction);
  long magnitude = static_cast<long>(whole.size()) - static_cast<long>(digits.find_first_not_of('0'));
  long shift = 0;
  bool minus = !exponent.empty() && exponent.front() == '-';
  for (char c : exponent)
    if (isDigit(c) && shift < 1000000) shift = shift * 10 + (c - '0');
  return magnitude + (minus ? -shift : shift) > 0;
}

}  // namespace

double leadingNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;

  // The longest prefix that is a number: whole part, fraction, exponent.
  std::size_t wholeEnd = digitsFrom(text, pos);
  std::size_t fractionEnd = wholeEnd;
  if (wholeEnd < text.size() && text[wholeEnd] == '.') fractionEnd = digitsFrom(text, wholeEnd + 1);
  std::string_view whole = text.substr(pos, wholeEnd - pos);
  std::string_view fraction = fractionEnd > wholeEnd ? text.substr(wholeEnd + 1, fractionEnd - wholeEnd - 1) : "";
  if (whole.empty() && fraction.empty()) return 0;
  std::string_view exponent;
  if (fractionEnd < text.size() && std::string_view("EeDd").find(text[fractionEnd]) != std::string_view::npos) {
    std::size_t digits = fractionEnd + 1;
    if (digits < text.size() && (text[digits] == '-' || text[digits] == '+')) ++digits;
    std::size_t exponentEnd = digitsFrom(text, digits);
    if (exponentEnd > digits) exponent = text.substr(fractionEnd + 1, exponentEnd - fractionEnd - 1);
  }

  std::string number = std::string(whole) + "." + std::string(fraction);
  if (!exponent.empty()) number += "e" + std::string(exponent);
  double value = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range)
    value = isLarge(whole, fraction, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

double roundHalfEven(double value) {
  double floor = std::floor(value);
  double fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

std::string basicNumberText(long n) { return (n < 0 ? "" : " ") + std::to_string(n); }

}  // namespace kivot
