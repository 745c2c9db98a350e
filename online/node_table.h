#pragma once
// Who is on line: every node of the BBS as the who's-online listing shows it, read the way the
// listing reads it (USERON.BBS, the owner, activity and label files), for kivotnode's list, the
// SysOp's board and the web page alike.

#include <string>
#include <string_view>
#include <vector>

#include "formats/node_status.h"
#include "online/listing_entry.h"
#include "online/node_owner.h"

namespace kivot::online {

inline constexpr std::string_view kConfigFile = "KIVOT.CFG";
inline constexpr int kMaxNode = 255;  // the most nodes USERON.BBS and the file names count

struct NodeLine {
  int node = 0;
  NodeStatus record;  // as the listing takes it: empty when its owner has ended or its time ran out
  EntryValues shown;  // as the listing draws them: control characters blanked, cut to columns
};

// Nodes 1 to the node count of KIVOT.CFG in configDirectory, or every record of USERON.BBS in
// raDirectory (at most 255) when there is no KIVOT.CFG; the status texts are the configuration's,
// or the defaults the editor starts from. Both directories end with their separators. A node whose
// owner has ended or whose time ran out (node_owner.h) is listed as free.
std::vector<NodeLine> readNodeTable(std::string_view raDirectory, std::string_view configDirectory,
                                    const OwnerChecks& checks = OwnerChecks::host());

}  // namespace kivot::online
