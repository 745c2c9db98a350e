#pragma once
// What the board shows of each node: the node table as the listing reads it (online/), with what
// the node's door says of its call where one runs. A node without a door (a caller elsewhere on
// the BBS, a record kivotnode wrote) and a free node have a row too; so has a door on a node past
// the node count. Times come from the doors as moments and are shown as minutes at `now`, so that
// nothing needs telling while they merely run on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "online/node_table.h"
#include "spy/door_info.h"

namespace kivot::spy {

struct NodeRow {
  int node = 0;
  bool occupied = false;  // someone is on the node, by its record or by its door
  bool recorded = false;  // its record names the caller: an online message can reach him
  bool door = false;      // the node's door runs and has said so
  // CP437, control characters blanked or made visible: what the cells show.
  std::string caller, from, doing;
  std::string line, charset;
  std::string on, left, idle;  // "1:05" hours and minutes in the door; minutes left; minutes idle
  std::string watchedBy;
  friend bool operator==(const NodeRow&, const NodeRow&) = default;
};

// The rows in node order. `doors` by node; `now` in Unix seconds.
std::vector<NodeRow> boardRows(const std::vector<online::NodeLine>& table, const std::map<int, DoorInfo>& doors,
                               std::int64_t now);

// "h:mm" of a number of seconds; minutes of them as a number.
std::string hoursAndMinutes(std::int64_t seconds);

// The door's line as a column shows it: a device without its "/dev/".
std::string shortLine(std::string_view line);

}  // namespace kivot::spy
