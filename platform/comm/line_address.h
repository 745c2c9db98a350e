#pragma once
// What carries the caller for port n: the value of KIVOT_COM<n> (or /dev/ttyS<n-1> when it is unset
// or empty), read as one of the line kinds:
//   /path/of/device   a serial line, USB modem or pseudo-terminal that the door opens itself
//   fd:<k>            a handle the BBS opened and passed (a tty or a socket)
//   telnet:<k>        the same, on a telnet connection
//   stdio             the caller on standard input (0) and standard output (1)
// Anything else is refused with a reason for the SysOp.

#include <string>
#include <string_view>

namespace kivot {

struct LineAddress {
  enum class Kind { None, Device, Handle, Telnet, Stdio, Invalid };
  Kind kind = Kind::None;
  std::string path;  // Device
  int inFd = -1;     // Handle, Telnet, Stdio
  int outFd = -1;
  std::string reason;  // Invalid: what is wrong, for the SysOp

  // The line is driven for the door by whoever passed it (the FOSSIL analogue).
  bool passedIn() const {
    return kind == Kind::Handle || kind == Kind::Telnet || kind == Kind::Stdio;
  }
};

// The line named by a KIVOT_COM value (empty: the default device of the port).
LineAddress parseLineAddress(int port, std::string_view value);

// The line of port n as the environment names it; port 0 is no line.
LineAddress lineAddressForPort(int port);

std::string portVariable(int port);  // "KIVOT_COM<n>"

}  // namespace kivot
