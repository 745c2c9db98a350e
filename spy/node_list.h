#pragma once
// `kivotspy` without a node: every door that answers on a socket of the run directory, as a table.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/spy/run_dir.h"

namespace kivot::spy {

struct NodeEntry {
  int node = 0;
  std::string caller;  // CP437, as the door has it
  std::string line;
  std::string charset;
  std::int64_t since = 0;  // Unix seconds
  std::string watchedBy;   // empty: nobody
};

struct NodeQuery {
  std::vector<NodeEntry> entries;
  std::vector<std::string> refused;  // why a socket's door was not asked (run_dir.h's peerProblem)
};

// Asks each node socket in the directory; a door that is gone or does not answer is left out, and
// so is one the kernel says runs as neither the directory's owner nor root: nothing is sent to it.
NodeQuery queryNodes(const RunDirectory& runDirectory);

// The table, with the local time of day of each start; "no door is running" for none. What the
// doors said is shown with its control codes made visible (node_socket.h's doorText).
std::string formatNodeList(const std::vector<NodeEntry>& entries);

}  // namespace kivot::spy
