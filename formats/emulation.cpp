#include "formats/emulation.h"

#include <algorithm>

#include "formats/number_text.h"

namespace kivot {

Emulation emulationOfCode(long code) {
  if (code == 1) return Emulation::Ansi;
  return code > 1 ? Emulation::Avatar : Emulation::Ascii;
}

std::optional<Emulation> emulationNamedBy(std::string_view code) {
  // A number where Text to number finds one: behind the blanks, "&" (its hexadecimal) or a digit
  // after an optional minus.
  std::string_view rest = code.substr(std::min(code.find_first_not_of(' '), code.size()));
  const bool hexadecimal = rest.starts_with('&');
  if (rest.starts_with('-')) rest.remove_prefix(1);
  const bool number = hexadecimal || (!rest.empty() && rest[0] >= '0' && rest[0] <= '9');
  if (!number) return std::nullopt;
  return emulationOfCode(textToNumber(code));
}

}  // namespace kivot
