#pragma once
// kivotweb, who is on line on the BBS's web page: the program around the site and its server.
// It reads its settings (the command line, RA, FLAXU, KIVOT, KIVOT_WATCH, the sockets systemd
// hands over), listens, and serves on one thread until SIGTERM, SIGINT or SIGHUP. Those are
// blocked and read from a signalfd by the I/O loop, so no handler is installed for them; SIGPIPE
// is blocked, so a client gone is an error of its write, never the end of the program.

#include <ostream>
#include <span>
#include <string_view>

#include "files/environment.h"

namespace kivot::web {

struct KivotwebRun {
  std::span<const std::string_view> arguments;  // after the program's name
  files::EnvironmentLookup environment;
  std::ostream& out;
  std::ostream& err;  // what the SysOp is told: where it listens, what cannot be read
};

int runKivotweb(const KivotwebRun& run);

}  // namespace kivot::web
