#pragma once
// A node record's owner, kept beside USERON.BBS (never in RemoteAccess's 214 bytes) in the owner
// file OWNER.<n> of the RemoteAccess directory, which kivotnode writes with the record. One line of
// text, four fields separated by one blank:
//
//   PID START UNTIL NAME       e.g. "4711@bbs-a 123456789 1767225600 Ann Smith"
//
//   PID    the process that lives as long as the call (decimal; 0: none), and behind an "@" the
//          machine it runs on, by its host name (letters, digits, "-", "." and "_"): the nodes of
//          one BBS may run on several machines sharing its directories, and a process number
//          means something only on its own machine. A line without the machine (as written before
//          machines were named) is taken as this machine's.
//   START  when that process started, in clock ticks since boot (/proc/<pid>/stat field 22;
//          0: not known), so that a process number handed out again is not taken for the owner
//   UNTIL  when the record runs out, in seconds since 1970 (0: never); a later set renews it
//   NAME   the user name field the record was written with (CP437), the rest of the line: a record
//          someone else has written since does not belong to this owner
//
// A record whose owner has ended or whose time has run out counts as a free node for the listing,
// kivotnode list and the destination check of an online message; kivotnode sweep empties it. A
// record without an owner file (RemoteAccess's own) is never judged. The process of another
// machine is never asked about here: such a record runs out by its UNTIL alone.
//
// The RemoteAccess directory may be writable by every local user, so an owner file counts only
// from who may write the records: root, or the user who owns USERON.BBS. Anyone else's reads as
// no owner file at all (the record is judged as having no owner: never freed by it, never kept by
// it), and so does a line longer than kMaxOwnerLine; no more of a file than that is ever read.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/dos_path.h"
#include "formats/node_status.h"

namespace kivot::online {

inline constexpr std::string_view kNodeStatusFile = "USERON.BBS";

// The longest owner line that counts: the four fields with a user name field's 35 characters take
// well under a hundred.
inline constexpr std::size_t kMaxOwnerLine = 256;

struct NodeOwner {
  NodeOwner() = default;
  NodeOwner(long p, std::uint64_t start, std::int64_t expiry, std::string n, std::string m = {})
      : pid(p), startTicks(start), until(expiry), name(std::move(n)), machine(std::move(m)) {}
  long pid = 0;
  std::uint64_t startTicks = 0;
  std::int64_t until = 0;
  std::string name;     // CP437, as the record's user name field
  std::string machine;  // the host name the process runs on; empty: not named (this machine)
  friend bool operator==(const NodeOwner&, const NodeOwner&) = default;
};

inline constexpr std::size_t kMaxMachineName = 64;  // as a host name may be (HOST_NAME_MAX)

std::string ownerPath(std::string_view raDirectory, int node);
std::string ownerName(int node);  // OWNER.<n>

std::string encodeOwnerLine(const NodeOwner& owner);  // without its line end
// Nothing for a line that is not one (a file being written this moment, another program's).
std::optional<NodeOwner> decodeOwnerLine(std::string_view line);
// The owner line at the start of a file (its first line, ended by CR, LF, Ctrl-Z or the file's
// end); nothing when it is no owner line or longer than kMaxOwnerLine. `whole`: the bytes are the
// whole file.
std::optional<NodeOwner> ownerLineAtStart(std::string_view bytes, bool whole);

// Whose owner files count: root's, and those of the owner of USERON.BBS.
struct OwnerFileTrust {
  std::optional<uid_t> recordsOwner;  // nothing: no USERON.BBS there, and only root's count
  bool believes(uid_t writer) const { return writer == 0 || writer == recordsOwner; }
};

// What a node's owner file says, as believed.
struct OwnerFile {
  enum class Kind {
    None,      // no owner file that reads as one: absent, unreadable, malformed, being written
    Owner,     // the owner it names
    Stranger,  // a file of a user whose owner files do not count: read as none
  };
  Kind kind = Kind::None;
  NodeOwner owner;   // for Owner
  uid_t writer = 0;  // for Owner and Stranger: the user who owns the file
};

// The owner files of one RemoteAccess directory (ending with its separator), all judged by one
// look at who owns USERON.BBS. `names`, when given, are those of the directory listed once (a
// reader of every node): a file that is not among them is not there.
class OwnerFiles {
 public:
  explicit OwnerFiles(std::string_view raDirectory, const files::DirectoryNames* names = nullptr);
  // Any failure to read is no owner file.
  OwnerFile read(int node) const;
  const OwnerFileTrust& trust() const { return trust_; }

 private:
  std::string raDirectory_;
  const files::DirectoryNames* names_;
  OwnerFileTrust trust_;
};

// What is asked of the machine: the time, whether a process has ended (process_probe.h), and
// which machine this is (its host name; empty: none known, so only unnamed owners are its own).
struct OwnerChecks {
  std::function<std::int64_t()> now;
  std::function<bool(long pid, std::uint64_t startTicks)> processGone;
  std::string machine;
  static OwnerChecks host();
};

// Whether the owner's process is one of this machine's, for `checks` to ask about.
bool ownersMachine(const NodeOwner& owner, const OwnerChecks& checks);

enum class OwnerVerdict {
  NotOwned,  // no owner for this record: its name is not the owner's, or the node is free
  Live,      // its owner runs and its time has not run out
  Ended,     // its owner has ended
  Expired,   // its time ran out
};

OwnerVerdict judgeOwner(const NodeOwner& owner, const NodeStatus& record, const OwnerChecks& checks);
bool lapsed(OwnerVerdict verdict);

// The record as the listing takes it: an empty record when its owner has ended or its time ran
// out, else the record as read.
NodeStatus liveRecord(const OwnerFiles& owners, int node, const NodeStatus& record,
                      const OwnerChecks& checks = OwnerChecks::host());

}  // namespace kivot::online
