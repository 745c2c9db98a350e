#pragma once
// What kivotnode does to the RemoteAccess directory's files: a caller's node record (with the
// activity file when asked), or a node emptied as the cleaner empties it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/node_status.h"
#include "nodetool/command_line.h"
#include "online/node_owner.h"

namespace kivot::nodetool {

// The record `set` writes: the texts as fields store them, the node number field N.
NodeStatus recordFor(const SetNode& request);

// The owner file `set` writes beside the record: the process with its start and the machine it
// runs on, the expiry counted from `now`; nothing when the request names neither.
std::optional<online::NodeOwner> ownerFor(const SetNode& request, std::int64_t now, std::string_view machine);

// raDirectory ends with its separator. The activity file is written before the record, so that a
// door never shows the new caller with the last caller's activity; with --doing the record's
// activity text (shown for status 255 when the file is gone) is the first ten characters of it.
// The owner file goes before the record too (or a former one is removed), so that the last
// caller's owner is never taken for the new caller's. An activity file or a record that already
// says what it would say is not written again: the doors that show the node wake once for a
// logon (at the record: a free node's activity file shows nowhere) and once for a new activity.
void setNode(std::string_view raDirectory, const SetNode& request, const std::optional<online::NodeOwner>& owner);
// Empties the record (214 zero bytes, as the cleaner writes) and then removes USERDOES.<N> and
// OWNER.<N>.
void freeNode(std::string_view raDirectory, int node);

struct SweptNode {
  int node = 0;
  std::string name;  // CP437
  online::OwnerVerdict why = online::OwnerVerdict::Ended;
  online::NodeOwner owner;
};
// An owner file of a user whose owner files do not count (node_owner.h), left as it is.
struct IgnoredOwnerFile {
  int node = 0;
  uid_t writer = 0;
};
struct Sweep {
  std::vector<SweptNode> freed;
  std::vector<IgnoredOwnerFile> ignored;
  online::OwnerFileTrust trust;  // whose owner files counted
};
// Frees every node 1 to 255 whose owner file says its owner has ended or its time ran out; an
// owner file that no longer belongs to its record is removed. Records without one stay as they are,
// and so do those whose owner file is a stranger's: neither it nor the record is touched.
Sweep sweepNodes(std::string_view raDirectory, const online::OwnerChecks& checks);

}  // namespace kivot::nodetool
