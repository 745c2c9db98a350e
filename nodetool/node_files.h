#pragma once
// What kivotnode does to the RemoteAccess directory's files: a caller's node record (with the
// activity file when asked), or a node emptied as the cleaner empties it.

#include <string>
#include <string_view>

#include "formats/node_status.h"
#include "nodetool/command_line.h"

namespace kivot::nodetool {

inline constexpr std::string_view kNodeStatusFile = "USERON.BBS";

// The record `set` writes: the texts as fields store them, the node number field N.
NodeStatus recordFor(const SetNode& request);

// raDirectory ends with its separator. The activity file is written before the record, so that a
// door never shows the new caller with the last caller's activity; with --doing the record's
// activity text (shown for status 255 when the file is gone) is the first ten characters of it.
void setNode(std::string_view raDirectory, const SetNode& request);
// Empties the record (214 zero bytes, as the cleaner writes) and then removes USERDOES.<N>.
void freeNode(std::string_view raDirectory, int node);

}  // namespace kivot::nodetool
