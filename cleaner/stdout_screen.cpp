#include "cleaner/stdout_screen.h"

#include <string>

#include "formats/colour.h"
#include "formats/cp437.h"

namespace kivot::cleaner {

void StdoutScreen::clear() {
  if (terminal_) out_ << "\x1b[H\x1b[2J";
}

void StdoutScreen::setColour(int colour) {
  if (!terminal_) return;
  // Bright colours (8 to 15) as the aixterm codes 90 to 97, so that no terminal shows them bold.
  int base = (colour & 8) != 0 ? 90 : 30;
  out_ << "\x1b[0;" << base + ansiColourIndex(colour) << ";40m";
}

void StdoutScreen::write(std::string_view cp437) { out_ << cp437ToUtf8(cp437); }

void StdoutScreen::writeHost(std::string_view bytes) { out_ << bytes; }

void StdoutScreen::endLine() { out_ << '\n'; }

void StdoutScreen::finish() {
  if (terminal_) out_ << "\x1b[0m";
  out_.flush();
}

}  // namespace kivot::cleaner
