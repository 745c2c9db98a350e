#pragma once
// `kivotspy` without a node: every door that answers on a socket of the run directory, as a table.

#include <cstdint>
#include <string>
#include <vector>

namespace kivot::spy {

struct NodeEntry {
  int node = 0;
  std::string caller;  // CP437, as the door has it
  std::string line;
  std::string charset;
  std::int64_t since = 0;  // Unix seconds
  std::string watchedBy;   // empty: nobody
};

// Asks each node socket in the directory; a door that is gone or does not answer is left out.
std::vector<NodeEntry> queryNodes(const std::string& runDirectory);

// The table, with the local time of day of each start; "no door is running" for none.
std::string formatNodeList(const std::vector<NodeEntry>& entries);

}  // namespace kivot::spy
