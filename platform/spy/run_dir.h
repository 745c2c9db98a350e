#pragma once
// The run directory where every running door listens for kivotspy: one Unix-domain socket per
// node, node<N>.sock. KIVOT_RUN names it; otherwise /run/kivot for root, $XDG_RUNTIME_DIR/kivot
// for everyone else, and /tmp/kivot-<uid> where XDG_RUNTIME_DIR is unset. A door creates it
// (mode 0700, 0710 with the spy group) and refuses it, to run unwatchable, when it is a link, not
// a directory, not owned by the door's user, or writable by anyone else: whoever could write there
// could put a socket of their own in a door's place. kivotspy refuses the same, and trusts a door
// there only when the kernel says it runs as the directory's owner or as root.
//
// Both open the directory once and use it by its descriptor from then on: a socket is bound,
// reached and removed through it (/proc/self/fd/<fd>/node<N>.sock, unlinkat), so a name swapped
// meanwhile for a link or another directory (by a user who may write the directory above) reaches
// nothing.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::spy {

// The directory from the values of KIVOT_RUN and XDG_RUNTIME_DIR (empty: unset).
std::string runDirectory(std::string_view kivotRun, std::string_view xdgRuntimeDir, uid_t uid);
// Whom kivotspy's directory must belong to: /tmp/kivot-<uid> is the user's own (anyone may make it
// first in /tmp); the others may be any user's whose doors are watched (/run/kivot, made at boot
// for the BBS's user; one named by KIVOT_RUN), nobody else may make them: nothing then.
std::optional<uid_t> runDirectoryOwner(std::string_view kivotRun, std::string_view xdgRuntimeDir, uid_t uid);

// node<N>.sock in the directory.
std::string nodeSocketPath(const std::string& directory, int node);
std::string nodeSocketName(int node);
// The node of a socket's file name, or nothing when the name is not a node socket's.
std::optional<int> nodeOfSocketName(std::string_view name);

// A run directory opened and judged; closed with the object.
class RunDirectory {
 public:
  RunDirectory() = default;
  RunDirectory(std::string path, int fd, uid_t owner) : path_(std::move(path)), fd_(fd), owner_(owner) {}
  ~RunDirectory();
  RunDirectory(RunDirectory&& other) noexcept;
  RunDirectory& operator=(RunDirectory&& other) noexcept;
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::string& path() const { return path_; }  // as named, for messages
  int fd() const { return fd_; }
  uid_t owner() const { return owner_; }
  // The node's socket through the descriptor, for bind(2) and connect(2).
  std::string socketPath(int node) const;
  // Removes the node's socket, if there is one (nothing else is told).
  void removeSocket(int node) const;
  // The names of the node sockets in it; none when it may not be listed (search permission only).
  std::vector<std::string> socketNames() const;

 private:
  std::string path_;
  int fd_ = -1;
  uid_t owner_ = 0;
};

struct OpenedRunDirectory {
  std::optional<RunDirectory> directory;
  bool missing = false;  // nothing under the name
  std::string problem;   // why it may not be used, when there is no directory
};

// The door's: creates the directory when missing (the last component only, mode 0700, or 0710
// and the spy group, which may pass through it), then opens and judges it, its owner `uid`.
OpenedRunDirectory prepareRunDirectory(const std::string& directory, uid_t uid, std::optional<gid_t> group);
// kivotspy's: an existing directory, its owner `owner` when given (runDirectoryOwner).
OpenedRunDirectory openRunDirectory(const std::string& directory, std::optional<uid_t> owner);

// Why the door at the other end of `socketFd`, a socket reached in `directory`, is not to be
// believed: the kernel says it runs as neither the directory's owner nor root. Nothing when it is.
std::optional<std::string> peerProblem(int socketFd, const RunDirectory& directory, int node);

}  // namespace kivot::spy
