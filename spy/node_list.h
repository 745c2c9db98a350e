#pragma once
// `kivotspy` without a node: every door that answers on a socket of the run directory, as a table.

#include <string>
#include <vector>

#include "platform/spy/run_dir.h"
#include "spy/door_info.h"

namespace kivot::spy {

using NodeEntry = DoorInfo;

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

// The same as one JSON document, UTF-8, for scripts:
//   { "doors": [ { "node": 3, "caller": "...", "line": "telnet", "charset": "utf-8",
//                  "since": 1767222000,        Unix seconds
//                  "watched_by": "root",       null: nobody
//                  "time_up": 1767225600,      when the caller's time runs out; null: not known
//                  "last_key": 1767222100 } ] } when the caller last typed; null: not yet
std::string formatNodeJson(const std::vector<NodeEntry>& entries);

}  // namespace kivot::spy
