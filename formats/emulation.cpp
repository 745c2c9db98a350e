#include "formats/emulation.h"

#include "formats/number_text.h"

namespace kivot {

Emulation emulationOfCode(long code) {
  if (code == 1) return Emulation::Ansi;
  return code > 1 ? Emulation::Avatar : Emulation::Ascii;
}

Emulation emulationOfCodeText(std::string_view code) { return emulationOfCode(textToNumber(code)); }

std::optional<Emulation> emulationOfTagText(std::string_view code) {
  if (code == "0") return Emulation::Ascii;
  if (code == "1") return Emulation::Ansi;
  if (code >= std::string_view("2")) return Emulation::Avatar;
  return std::nullopt;
}

}  // namespace kivot
