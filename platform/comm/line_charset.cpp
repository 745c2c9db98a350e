#include "platform/comm/line_charset.h"

#include <string>

namespace kivot {

std::optional<LineCharset> parseLineCharset(std::string_view setting) {
  std::string lower;
  for (char c : setting) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower.empty() || lower == "cp437") return LineCharset::Cp437;
  if (lower == "utf-8" || lower == "utf8") return LineCharset::Utf8;
  if (lower == "auto") return LineCharset::Auto;
  return std::nullopt;
}

}  // namespace kivot
