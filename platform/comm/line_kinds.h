#pragma once
// What opening each kind of line (line_address.h) means for the kit: the descriptors the caller
// is on, whether the kit opened them itself, whether the line settings apply and whether the line
// speaks telnet. One row a kind (line_kinds.cpp): a new kind of line is a new row here and a value
// in line_address.h, and the kit around it stays as it is.

#include <optional>
#include <string>

#include "platform/comm/line_address.h"

namespace kivot {

struct LineEnds {
  int inFd = -1, outFd = -1;
  bool ownsFd = false;  // opened here: closed at close
  bool device = false;  // a device the door opens: speed, data bits, parity and flow control apply
  bool telnet = false;  // 255 doubled on output, commands taken out of the input
  bool offers = false;  // the door offers its telnet options at open
  // The door is the line's end, so its hang-up hangs the caller up: a device it opened, a
  // connection it made, a telnet connection of which it is the telnet end. A handle the BBS passed
  // and keeps (its relay, the caller's socket it still serves, standard input and output) is not.
  bool ownEnd = false;
};

// The ends of the line the address names; nothing when it cannot carry the caller, with the
// SysOp's words for why in `problem`.
std::optional<LineEnds> openLineEnds(const LineAddress& address, std::string& problem);

// Opens the device of a device address now, at start-up, so that a device that cannot carry the
// caller is refused before the call rather than found lost in it: missing, not ours, no terminal
// (/dev/null, /dev/zero), or a serial port with no UART behind it. The address keeps the
// descriptor, open until it goes (once opened, a serial line is not closed and opened again, which
// would drop DTR under a caller). Nothing when it can carry the caller, else the SysOp's words.
std::optional<std::string> openDeviceLine(LineAddress& address);

}  // namespace kivot
