#include "platform/spy/run_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/spy/spy_messages.h"
#include "platform/user_names.h"

namespace kivot::spy {

std::string runDirectory(std::string_view kivotRun, std::string_view xdgRuntimeDir, uid_t uid) {
  if (!kivotRun.empty()) return std::string(kivotRun);
  if (uid == 0) return "/run/kivot";
  if (!xdgRuntimeDir.empty()) return std::string(xdgRuntimeDir) + "/kivot";
  // A directory another user made first under this name is not ours, and the checks refuse it.
  return "/tmp/kivot-" + std::to_string(uid);
}

std::optional<uid_t> runDirectoryOwner(std::string_view kivotRun, std::string_view xdgRuntimeDir, uid_t uid) {
  if (!kivotRun.empty() || uid == 0 || !xdgRuntimeDir.empty()) return std::nullopt;
  return uid;
}

std::string nodeSocketName(int node) { return "node" + std::to_string(node) + ".sock"; }

std::string nodeSocketPath(const std::string& directory, int node) { return directory + "/" + nodeSocketName(node); }

std::optional<int> nodeOfSocketName(std::string_view name) {
  constexpr std::string_view kHead = "node", kTail = ".sock";
  if (name.size() <= kHead.size() + kTail.size() || name.substr(0, kHead.size()) != kHead ||
      name.substr(name.size() - kTail.size()) != kTail)
    return std::nullopt;
  std::string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  if (digits.size() > 3 || digits.front() == '0') return std::nullopt;
  int node = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    node = node * 10 + (c - '0');
  }
  if (node < 1 || node > 255) return std::nullopt;
  return node;
}

RunDirectory::~RunDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

RunDirectory::RunDirectory(RunDirectory&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), owner_(other.owner_) {}

RunDirectory& RunDirectory::operator=(RunDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    owner_ = other.owner_;
  }
  return *this;
}

std::string RunDirectory::socketPath(int node) const {
  return "/proc/self/fd/" + std::to_string(fd_) + "/" + nodeSocketName(node);
}

void RunDirectory::removeSocket(int node) const {
  if (fd_ >= 0) ::unlinkat(fd_, nodeSocketName(node).c_str(), 0);
}

std::vector<std::string> RunDirectory::socketNames() const {
  std::vector<std::string> names;
  int listed = fd_ < 0 ? -1 : ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed), ::closedir);
  if (!dir) {
    ::close(listed);
    return names;
  }
  while (const dirent* d = ::readdir(dir.get()))
    if (nodeOfSocketName(d->d_name)) names.emplace_back(d->d_name);
  return names;
}

namespace {

// Opens the directory itself, never through a link, and judges it. O_PATH: kivotspy may only have
// the right to pass through another user's directory.
OpenedRunDirectory openAndJudge(const std::string& directory, std::optional<uid_t> owner) {
  OpenedRunDirectory opened;
  int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    const bool present = ::lstat(directory.c_str(), &st) == 0;
    opened.missing = !present && e == ENOENT;
    if (present && S_ISLNK(st.st_mode))
      opened.problem = directory + " is a symbolic link";
    else if (present && !S_ISDIR(st.st_mode))
      opened.problem = directory + " is not a directory";
    else
      opened.problem = directory + ": " + std::strerror(e);
    return opened;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    opened.problem = directory + ": " + std::strerror(errno);
  else if (owner && st.st_uid != *owner)
    opened.problem = directory + " belongs to another user";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    opened.problem = directory + " may be written by other users";
  if (!opened.problem.empty()) {
    ::close(fd);
    return opened;
  }
  opened.directory.emplace(directory, fd, st.st_uid);
  return opened;
}

}  // namespace

OpenedRunDirectory prepareRunDirectory(const std::string& directory, uid_t uid, std::optional<gid_t> group) {
  if (directory.empty()) return {std::nullopt, false, "the run directory is empty"};
  const mode_t mode = group ? 0710 : 0700;
  const bool made = ::mkdir(directory.c_str(), mode) == 0;
  if (!made && errno != EEXIST)
    return {std::nullopt, false, "cannot create " + directory + ": " + std::strerror(errno)};
  OpenedRunDirectory opened = openAndJudge(directory, uid);
  if (!made || !opened.directory) return opened;
  // The mode as asked, whatever the umask; the group before anyone may pass. On the directory as
  // opened, not on its name (an O_PATH descriptor takes neither: through /proc).
  const std::string self = "/proc/self/fd/" + std::to_string(opened.directory->fd());
  if (group && ::chown(self.c_str(), static_cast<uid_t>(-1), *group) != 0)
    return {std::nullopt, false, directory + ": cannot give it to the spy group: " + std::strerror(errno)};
  if (::chmod(self.c_str(), mode) != 0) return {std::nullopt, false, directory + ": " + std::strerror(errno)};
  return opened;
}

OpenedRunDirectory openRunDirectory(const std::string& directory, std::optional<uid_t> owner) {
  return openAndJudge(directory, owner);
}

std::optional<std::string> peerProblem(int socketFd, const RunDirectory& directory, int node) {
  auto peer = peerOf(socketFd);
  if (!peer) return "the kernel does not say who listens on node " + std::to_string(node);
  if (peer->uid == directory.owner() || peer->uid == 0) return std::nullopt;
  return "the door on node " + std::to_string(node) + " runs as " + userName(peer->uid) + ", neither " +
         directory.path() + "'s owner " + userName(directory.owner()) + " nor root";
}

}  // namespace kivot::spy
