#include "platform/comm/line_charset.h"

#include <string>

#include "files/letter_case.h"

namespace kivot {

std::optional<LineCharset> parseLineCharset(std::string_view setting) {
  const std::string lower = files::lowerCased(setting);
  if (lower.empty() || lower == "cp437") return LineCharset::Cp437;
  if (lower == "utf-8" || lower == "utf8") return LineCharset::Utf8;
  if (lower == "auto") return LineCharset::Auto;
  return std::nullopt;
}

}  // namespace kivot
