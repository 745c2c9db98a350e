#include "cleaner/stdout_screen.h"

#include "formats/colour.h"
#include "formats/cp437.h"

namespace kivot::cleaner {

StdoutScreen::StdoutScreen(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigpipeChanged_ = ::sigaction(SIGPIPE, &ignore, &sigpipeFound_) == 0;
}

StdoutScreen::~StdoutScreen() {
  if (sigpipeChanged_) ::sigaction(SIGPIPE, &sigpipeFound_, nullptr);
}

void StdoutScreen::clear() {
  if (terminal_) out_ << "\x1b[H\x1b[2J";
}

void StdoutScreen::setColour(int colour) {
  if (terminal_) out_ << sgrOfAttribute(colourCode(colour, 0));
}

void StdoutScreen::write(std::string_view cp437) { out_ << cp437ToUtf8(cp437); }

void StdoutScreen::writeHost(std::string_view bytes) { out_ << bytes; }

void StdoutScreen::endLine() { out_ << '\n'; }

void StdoutScreen::finish() {
  if (terminal_) out_ << "\x1b[0m";
  out_.flush();
}

}  // namespace kivot::cleaner
