#include "formats/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kivot {

namespace {

constexpr int kPrintZoneWidth = 14;
constexpr int kLastPrintZone = 71;  // zones start at 1, 15, ... 71
constexpr int kScreenWidth = 80;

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

double basicValue(std::string_view text) {
  std::string packed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') packed += c;
  return leadingNumber(packed);
}

std::int32_t textToNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  std::uint32_t base = 10;
  bool negative = false;
  bool anyCharacterIsDigit = false;
  if (text[i] == '&') {  // "&H": every character after it counts as a hex digit
    base = 16;
    anyCharacterIsDigit = true;
    i += 2;
  } else if (text[i] == '-') {
    negative = true;
    ++i;
  }
  std::uint32_t value = 0;  // unsigned: wraps as the 32-bit arithmetic does
  for (; i < text.size(); ++i) {
    int digit = static_cast<std::uint8_t>(text[i]) - '0';
    if (!anyCharacterIsDigit && (digit < 0 || digit > 9)) break;
    if (digit > 9) digit = (digit & 0x1F) - 7;
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

double roundHalfEven(double value) {
  double floor = std::floor(value);
  double fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

long roundedWhole(double value) {
  double r = roundHalfEven(value);
  if (!(r > -2147483648.0)) return -2147483647L - 1;
  if (!(r < 2147483647.0)) return 2147483647L;
  return static_cast<long>(r);
}

std::string basicNumberText(long n) { return (n < 0 ? "" : " ") + std::to_string(n); }

std::string printedInZones(std::initializer_list<long> numbers, int column) {
  std::string text;
  bool first = true;
  for (long n : numbers) {
    if (!first) {
      int zone = ((column - 1) / kPrintZoneWidth + 1) * kPrintZoneWidth + 1;
      if (zone > kLastPrintZone) {
        text += "\r\n";
        column = 1;
      } else {
        text.append(static_cast<std::size_t>(zone - column), ' ');
        column = zone;
      }
    }
    first = false;
    std::string printed = basicNumberText(n) + " ";
    // A number that does not fit on the rest of the row starts the next one rather than being
    // split across the edge.
    if (column > 1 && column + static_cast<int>(printed.size()) - 1 > kScreenWidth) {
      text += "\r\n";
      column = 1;
    }
    text += printed;
    column += static_cast<int>(printed.size());
  }
  return text;
}

}  // namespace kivot
