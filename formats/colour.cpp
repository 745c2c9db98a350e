#include "formats/colour.h"

namespace kivot {

std::string sgrOfAttribute(std::uint8_t attr) {
  int fg = (attr & 8 ? 90 : 30) + ansiColourIndex(attr);
  int bg = 40 + ansiColourIndex(attr >> 4);
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + (attr & 0x80 ? ";5m" : "m");
}

}  // namespace kivot
