#pragma once
// kivotnode list's table for people: every node as the who's-online listing shows it, one line a
// node (the JSON form is online/node_json.h).

#include <string>
#include <vector>

#include "online/node_table.h"

namespace kivot::nodetool {

std::string listingTable(const std::vector<online::NodeLine>& lines);  // UTF-8, one line a node

}  // namespace kivot::nodetool
