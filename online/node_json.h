#pragma once
// The node table as one JSON document for programs (kivotnode list --json, the web page, a finger
// daemon, a monitor). UTF-8:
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
#include <vector>

#include "online/node_table.h"

namespace kivot::online {

std::string nodeTableJson(const std::vector<NodeLine>& lines);  // ends with a line end

}  // namespace kivot::online
