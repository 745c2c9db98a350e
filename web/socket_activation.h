#pragma once
// Listening sockets handed over by systemd (socket activation, sd_listen_fds(3)): the service
// manager opens them and starts the program with them as descriptors 3, 4, ..., and says so in
// two variables: LISTEN_PID, the process they are meant for (a child that inherited the variables
// takes none), and LISTEN_FDS, how many. LISTEN_FDNAMES is not needed.

#include <sys/types.h>

#include <string>
#include <variant>
#include <vector>

#include "files/environment.h"

namespace kivot::web {

inline constexpr int kFirstHandedSocket = 3;  // SD_LISTEN_FDS_START

// The descriptors handed to process `self` (none when the variables are unset or meant for
// another process), or why they cannot be taken (a sentence).
std::variant<std::vector<int>, std::string> handedSockets(const files::EnvironmentLookup& environment, pid_t self);

struct HandedListener {
  int fd = -1;
  bool ipv6 = false;
};

// The descriptor as a listener to accept on: a TCP socket (IPv4 or IPv6) that listens, made
// close-on-exec; or why it is none.
std::variant<HandedListener, std::string> checkHandedListener(int fd);

}  // namespace kivot::web
