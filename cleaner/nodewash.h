#pragma once
// nodewash: empties the node status records 1 to n of USERON.BBS in the RemoteAccess directory,
// so that the who's-online listing shows those nodes free. n is the leading number of the
// command line; without a command line it shows how it is used.

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "edge/program_edge.h"

namespace kivot::cleaner {

struct NodewashRun {
  std::string_view commandLine;  // everything behind the program name
  const char* raValue;           // the environment variable RA, or nullptr when unset
  std::ostream& out;             // the local screen
  std::ostream& err;             // where a failure is reported
  bool terminal;                 // out is a terminal: colours and the screen clear
};

// The exit status: 0 when done (or after the usage text), 1 when a failure stopped the work
// (records written before it stay written) or the count is above 65535 (nothing is opened). The
// screen's own output is not checked: a reader that went away (`nodewash 500 | head -2`) is no
// failure of the work.
int runNodewash(const NodewashRun& run);

// The name and the --help answer. --help or --version as the first argument is answered before any
// file is opened; behind a number they are words like any other (only the leading number counts).
extern const edge::Program kNodewash;

// The arguments behind the program name joined with blanks, the one command tail DOS passed.
std::string commandLineOf(std::span<const char* const> arguments);

// The number of records to empty: the whole part of the leading number of the command line,
// 0 below 1, at most the largest int.
int nodeCountOf(std::string_view commandLine);

}  // namespace kivot::cleaner
