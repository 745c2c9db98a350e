#pragma once
// The rules the door follows in the directories it shares with the other nodes (the semaphore
// directory of the messages, RemoteAccess's of the records), decided once at the start from the
// file systems they are on (files/file_system.h), or as KIVOT_FS says:
//
//  local    every node on this machine: a lease tells whether a claimed message file still has a
//           writer, and the file watch hears every change.
//  network  nodes on other machines too (NFS, SMB, FUSE such as sshfs, ...): no lease is trusted
//           (a claimed file is done once its size held still and no writer holds its lock), the
//           watch hears only this machine, so the listing looks at the stats of its own message
//           file and of the files it shows every second.

#include <string>
#include <string_view>
#include <vector>

namespace kivot::door {

enum class ShareSetting { Auto, Local, Network };  // KIVOT_FS: auto (the default), local, network

struct ShareRules {
  bool network = false;
  std::string description;  // for the log: "rules=network semaphore=fuse ra=ext4 leases=off look=1s"
  bool trustLeases() const { return !network; }
  int lookMs() const { return network ? kLookMs : 0; }
  static constexpr int kLookMs = 1000;
};

struct SharedDirectory {
  std::string_view label;  // "semaphore", "ra"
  std::string_view dosPath;
};

// The file system each directory is on is asked once; a directory that cannot be opened counts as
// local (the door reports it as ever when it uses it).
ShareRules shareRulesFor(ShareSetting setting, const std::vector<SharedDirectory>& directories);

}  // namespace kivot::door
