#pragma once
// The few ways the console terminals we draw on differ. Everything of the xterm family (xterm,
// VTE, tmux, screen, rxvt, libvterm) takes the alternate screen and DECSCUSR cursor shapes; the
// Linux console has no alternate screen and its own cursor-shape sequence (and would print the
// "q" of DECSCUSR as text).

#include <string_view>

namespace kivot {

enum class TerminalKind { Xterm, LinuxConsole };

// From the TERM variable's value (empty when unset).
constexpr TerminalKind terminalKindFor(std::string_view term) {
  return term.substr(0, 5) == "linux" ? TerminalKind::LinuxConsole : TerminalKind::Xterm;
}

}  // namespace kivot
