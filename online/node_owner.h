#pragma once
// A node record's owner, kept beside USERON.BBS (never in RemoteAccess's 214 bytes) in the owner
// file OWNER.<n> of the RemoteAccess directory, which kivotnode writes with the record. One line of
// text, four fields separated by one blank:
//
//   PID START UNTIL NAME       e.g. "4711 123456789 1767225600 Ann Smith"
//
//   PID    the process that lives as long as the call (decimal; 0: none)
//   START  when that process started, in clock ticks since boot (/proc/<pid>/stat field 22;
//          0: not known), so that a process number handed out again is not taken for the owner
//   UNTIL  when the record runs out, in seconds since 1970 (0: never); a later set renews it
//   NAME   the user name field the record was written with (CP437), the rest of the line: a record
//          someone else has written since does not belong to this owner
//
// A record whose owner has ended or whose time has run out counts as a free node for the listing,
// kivotnode list and the destination check of an online message; kivotnode sweep empties it. A
// record without an owner file (RemoteAccess's own) is never judged.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/dos_path.h"
#include "formats/node_status.h"

namespace kivot::online {

struct NodeOwner {
  long pid = 0;
  std::uint64_t startTicks = 0;
  std::int64_t until = 0;
  std::string name;  // CP437, as the record's user name field
  friend bool operator==(const NodeOwner&, const NodeOwner&) = default;
};

std::string ownerPath(std::string_view raDirectory, int node);

std::string encodeOwnerLine(const NodeOwner& owner);  // without its line end
// Nothing for a line that is not one (a file being written this moment, another program's).
std::optional<NodeOwner> decodeOwnerLine(std::string_view line);

// The owner file of node `node`, when there is one that reads; any failure is no owner.
std::optional<NodeOwner> readNodeOwner(std::string_view raDirectory, int node);

// What is asked of the machine: the time, and whether a process has ended (process_probe.h).
struct OwnerChecks {
  std::function<std::int64_t()> now;
  std::function<bool(long pid, std::uint64_t startTicks)> processGone;
  static OwnerChecks host();
};

enum class OwnerVerdict {
  NotOwned,  // no owner for this record: its name is not the owner's, or the node is free
  Live,      // its owner runs and its time has not run out
  Ended,     // its owner has ended
  Expired,   // its time ran out
};

OwnerVerdict judgeOwner(const NodeOwner& owner, const NodeStatus& record, const OwnerChecks& checks);
bool lapsed(OwnerVerdict verdict);

// The record as the listing takes it: an empty record when its owner has ended or its time ran
// out, else the record as read. `names`, when given, are those of raDirectory listed once (a
// reader of every node): an owner file that is not among them is not there.
NodeStatus liveRecord(std::string_view raDirectory, int node, const NodeStatus& record,
                      const OwnerChecks& checks = OwnerChecks::host(), const files::DirectoryNames* names = nullptr);

// The same, with the owner that keeps the record on (one that may yet end or run out: a reader
// that shows the record for long watches it); no owner when the record has none of its own.
struct JudgedRecord {
  NodeStatus record;
  std::optional<NodeOwner> owner;
};
JudgedRecord judgedRecord(std::string_view raDirectory, int node, const NodeStatus& record,
                          const OwnerChecks& checks = OwnerChecks::host(),
                          const files::DirectoryNames* names = nullptr);

}  // namespace kivot::online
