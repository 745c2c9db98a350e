#pragma once
// The board's links to the doors of the run directory: one subscription a door (Subscribe on its
// node's socket), over which the door tells each change of its call as it happens, and the board
// asks for a SysOp key. Nothing here waits: a door is connected to and read without blocking, and
// one that does not answer yet is simply not shown with its call until it does.

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_io.h"
#include "platform/spy/run_dir.h"
#include "spy/door_info.h"

namespace kivot::spy {

// What a door said, or that it went.
struct DoorNews {
  enum class Kind { Changed, Ended, Gone };
  Kind kind = Kind::Changed;
  int node = 0;
  std::string how;  // Ended: how the call ended, the log's word
};

class DoorLinks {
 public:
  // runDirectoryOwner: whom the run directory must belong to (run_dir.h).
  DoorLinks(std::string runDirectory, std::optional<uid_t> runDirectoryOwner)
      : runDirectory_(std::move(runDirectory)), runDirectoryOwner_(runDirectoryOwner) {}

  // Links every door of the run directory not linked yet (a door that started); why the run
  // directory may not be used, when it may not. A door the kernel says runs as neither the
  // directory's owner nor root is not linked: nothing it says reaches the board.
  std::optional<std::string> look();
  // The door that listens on the node's socket now, when it is not linked yet.
  void link(int node);

  void addPollFds(std::vector<pollfd>& fds) const;
  // What the doors said since; fds: what addPollFds added, with poll's revents.
  std::vector<DoorNews> serve(const pollfd* fds, std::size_t count);

  // What each linked door has said of its call, by node.
  std::map<int, DoorInfo> doors() const;
  // Asks the node's door for a SysOp key; false when no door of the node is linked.
  bool ask(int node, std::string_view what);

  // A link that went while its door may run yet (a door drops a board that did not read, as one
  // watching a node does not), or that a door too busy this moment did not take, is made again,
  // at most once a second for a node: boards that take each other's places at a door never keep
  // one another busy.
  int msUntilRelink(std::int64_t nowMs) const;
  void relinkDue(std::int64_t nowMs);
  static constexpr std::int64_t kRelinkMs = 1000;

 private:
  struct Link {
    explicit Link(int f) : fd(f) {}
    OwnedFd fd;
    std::optional<DoorInfo> info;
  };

  std::string runDirectory_;
  std::optional<uid_t> runDirectoryOwner_;
  std::optional<RunDirectory> directory_;  // as opened at the last look
  std::map<int, std::unique_ptr<Link>> links_;
  std::map<int, std::int64_t> linkedAtMs_;  // when each node was last linked
  std::map<int, std::int64_t> relinkAtMs_;  // nodes to link again, and when
};

}  // namespace kivot::spy
