#pragma once
// kivotnode: writes and lists the node records of USERON.BBS for BBSes that keep their own node
// data, so that the who's-online listing shows their callers too. `set` and `free` are meant for
// the BBS's logon and logoff events, `list` for anyone who wants to know who is on line, `sweep`
// for cron: it frees the nodes whose owner (--pid, --ttl) has gone.

#include <ostream>
#include <span>
#include <string_view>

#include "edge/program_edge.h"
#include "online/node_owner.h"

namespace kivot::nodetool {

using edge::kExitDone, edge::kExitUsage;
inline constexpr int kExitFileError = edge::kExitFailure;

struct KivotnodeRun {
  std::span<const std::string_view> arguments;  // behind the program name
  const char* raValue;                          // the environment variable RA, or nullptr
  const char* flaxuValue;                       // FLAXU, or nullptr
  std::ostream& out;
  std::ostream& err;
  const online::OwnerChecks* checks = nullptr;  // the time and the process look-up; null: the host's
};

// The exit status: kExitDone; kExitUsage with the usage on err, before any file is opened;
// kExitFileError with the failing file's name on err.
int runKivotnode(const KivotnodeRun& run);

}  // namespace kivot::nodetool
