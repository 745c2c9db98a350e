#pragma once
// The connect-back line: a BBS that listens for its door (ENiGMA½'s socket doors, a test) lets the
// door connect to it at start-up. The connection carries raw bytes; its end is the carrier.

#include <chrono>
#include <string>

namespace kivot {

// Long enough for a loaded machine, short enough that a SysOp who named the wrong port hears of it
// at once rather than after the minute or more a kernel gives a connect.
inline constexpr std::chrono::milliseconds kConnectTimeout{5000};

struct TcpConnection {
  int fd = -1;        // the connected socket (close-on-exec), owned by the caller; -1 on failure
  std::string error;  // on failure: what went wrong, naming the address
};

// Connects to host:port (a name, IPv4 or IPv6 address), each address the name gives in turn, all
// within `timeout`. Never blocks past it but for the name lookup itself.
TcpConnection connectTcp(const std::string& host, int port, std::chrono::milliseconds timeout = kConnectTimeout);

}  // namespace kivot
