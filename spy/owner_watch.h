#pragma once
// The owners that keep nodes on the board (kivotnode's --pid and --ttl, online/node_owner.h). A
// node whose owner process ends, or whose time runs out, lists as free from that moment, without
// any file changing: the board hears of the end of each owner process through a descriptor of the
// process (a pidfd, readable once it has ended), and knows the moment the first time runs out, so
// that it looks at the table then rather than every few seconds.

#include <poll.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "online/node_table.h"
#include "platform/fd_io.h"

namespace kivot::spy {

class OwnerWatch {
 public:
  // Watches the owners of these nodes in place of those before. True when one of them has ended
  // already (a look at the table is due at once).
  bool watch(const std::vector<online::NodeLine>& table);

  void addPollFds(std::vector<pollfd>& fds) const;
  // True when one of the processes has ended since. An ended process is watched no more: its
  // descriptor would be readable for ever.
  bool serve(const pollfd* fds, std::size_t count);
  // The moment (Unix seconds) the first owner's time runs out; 0: none does.
  std::int64_t firstExpiry() const { return firstExpiry_; }
  // False while a process could not be watched so (a kernel without pidfds): the board's
  // five-second look stands in for it.
  bool complete() const { return complete_; }

 private:
  using Process = std::pair<long, std::uint64_t>;  // pid, start ticks
  std::map<Process, std::unique_ptr<OwnedFd>> processes_;
  std::set<Process> ended_;
  std::int64_t firstExpiry_ = 0;
  bool complete_ = true;
};

}  // namespace kivot::spy
