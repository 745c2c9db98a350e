#pragma once
// What carries the caller: a line address, read from a value such as KIVOT_LINE or KIVOT_COM<n>
// hold (which value applies is the program's start-up's to decide; nothing here reads the
// environment). The line kinds:
//   /path/of/device   a serial line, USB modem or pseudo-terminal that the door opens itself
//   fd:<k>            a handle the BBS opened and passed (a tty or a socket)
//   telnet:<k>        the same, on a telnet connection
//   stdio             the caller on standard input (0) and standard output (1)
//   tcp:<host>:<port> a BBS that listens for the door: the door connects at start-up
// Anything else is refused with a reason for the SysOp.

#include <optional>
#include <string>
#include <string_view>

namespace kivot {

struct LineAddress {
  enum class Kind { None, Device, Handle, Telnet, Stdio, Tcp, Invalid };
  Kind kind = Kind::None;
  std::string path;  // Device
  int inFd = -1;     // Handle, Telnet, Stdio; Tcp once connected, Device once opened at start-up
  int outFd = -1;
  std::string host;  // Tcp
  int tcpPort = 0;
  std::string reason;  // Invalid: what is wrong, for the SysOp
  // Telnet: who negotiated the session. Where the door is the telnet end itself (a SysOp's
  // telnet:<k> behind a plain acceptor) it offers its options at open; a connection that a BBS
  // passes in (DOOR32.SYS comm type 2) has been negotiated by the BBS already, and on some BBSes
  // is not even the caller's own connection but the BBS's relay, so the door offers nothing there.
  enum class Negotiator { Door, Bbs };
  Negotiator negotiator = Negotiator::Door;

  // A handle the door inherited (not one it opens or connects itself).
  bool inherited() const { return kind == Kind::Handle || kind == Kind::Telnet || kind == Kind::Stdio; }
  // The line is driven for the door by whoever passed it or listens for it (the FOSSIL analogue).
  bool passedIn() const { return inherited() || kind == Kind::Tcp; }
  // A descriptor that start-up opened or connected for the line, which goes with the address.
  bool openedAtStart() const { return (kind == Kind::Tcp || kind == Kind::Device) && inFd >= 0; }
};

// The line a value names; `source` says where the value came from ("KIVOT_LINE"), for the reason
// of a value that names no line.
LineAddress parseLineValue(std::string_view source, std::string_view value);

// The line of port n from its KIVOT_COM<n> value: empty is the port's serial device
// /dev/ttyS<n-1>; port 0 is no line.
LineAddress parseLineAddress(int port, std::string_view value);

std::string portVariable(int port);  // "KIVOT_COM<n>"

// A number as a line value writes it (a handle, a port): decimal digits only, no sign, no blanks,
// within int; "-0" and "+1" are no numbers.
std::optional<int> plainNumber(std::string_view digits);

// Why an inherited handle of the address cannot carry the caller (not open, one the program opened
// itself, which exec would have closed, or for fd: and telnet: no socket and no terminal: a file,
// a directory, a pipe, /dev/null), or nothing when it can. Standard input and output (stdio) are
// taken as they are.
std::optional<std::string> inheritedHandleProblem(const LineAddress& address);

// The SysOp's words for a device line that cannot be opened (errno `error`) or is no terminal,
// the same whether start-up's look or the open itself finds it.
std::string deviceOpenProblem(const std::string& path, int error);
std::string deviceNotTerminalProblem(const std::string& path);

}  // namespace kivot
