#pragma once
// kivotnode list: every node as the who's-online listing shows it, as a table for people and as
// one JSON document for programs (a BBS's web page, a finger daemon, a monitor).
//
// The JSON document (UTF-8):
//   { "nodes": [ { "node": 1,            position in USERON.BBS
//                  "online": true,       a caller is on the node (the record names one,
//                                        and its owner, if any, is not gone)
//                  "line": 1,            the record's node number field; null when free
//                  "name": "...",        the name column: the caller, the label or
//                                        "Waiting For A Call"
//                  "speed": "Local",     the speed column: "Local", "38400"; "" when free
//                  "baud": 0,            the record's rate, 0 local; null when free
//                  "from": "...",        the location column
//                  "status": 1,          the record's node status code; null when free
//                  "doing": "..." }      the status line: activity file, status text or label
//              ] }

#include <string>
#include <string_view>
#include <vector>

#include "door/listing_entry.h"
#include "door/node_owner.h"
#include "formats/node_status.h"

namespace kivot::nodetool {

struct NodeLine {
  int node = 0;
  NodeStatus record;
  door::EntryValues shown;  // as the listing draws them: control characters blanked, cut to columns
};

// Nodes 1 to the node count of KIVOT.CFG in configDirectory, or every record of USERON.BBS in
// raDirectory (at most 255) when there is no KIVOT.CFG; the status texts are the configuration's,
// or the defaults the editor starts from. Both directories end with their separators. A node whose
// owner has ended or whose time ran out (node_owner.h) is listed as free.
std::vector<NodeLine> readNodeLines(std::string_view raDirectory, std::string_view configDirectory,
                                    const door::OwnerChecks& checks = door::OwnerChecks::host());

std::string listingTable(const std::vector<NodeLine>& lines);  // UTF-8, one line a node
std::string listingJson(const std::vector<NodeLine>& lines);   // UTF-8, ends with a line end

}  // namespace kivot::nodetool
