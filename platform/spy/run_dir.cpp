#include "platform/spy/run_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivot::spy {

std::string runDirectory(std::string_view kivotRun, std::string_view xdgRuntimeDir, uid_t uid) {
  if (!kivotRun.empty()) return std::string(kivotRun);
  if (uid == 0) return "/run/kivot";
  if (!xdgRuntimeDir.empty()) return std::string(xdgRuntimeDir) + "/kivot";
  // A directory another user made first under this name is not ours, and the checks refuse it.
  return "/tmp/kivot-" + std::to_string(uid);
}

std::string nodeSocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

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

std::optional<std::string> runDirectoryProblem(const std::string& directory, std::optional<uid_t> owner) {
  struct stat st {};
  if (lstat(directory.c_str(), &st) != 0) return directory + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return directory + " is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return directory + " is not a directory";
  if (owner && st.st_uid != *owner) return directory + " belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return directory + " may be written by other users";
  return std::nullopt;
}

std::optional<std::string> prepareRunDirectory(const std::string& directory, uid_t uid, std::optional<gid_t> group) {
  if (directory.empty()) return std::string("the run directory is empty");
  const mode_t mode = group ? 0710 : 0700;
  if (mkdir(directory.c_str(), mode) == 0) {
    // The mode as asked, whatever the umask; the group before anyone may pass.
    if (group && chown(directory.c_str(), static_cast<uid_t>(-1), *group) != 0)
      return directory + ": cannot give it to the spy group: " + std::strerror(errno);
    if (chmod(directory.c_str(), mode) != 0) return directory + ": " + std::strerror(errno);
  } else if (errno != EEXIST) {
    return "cannot create " + directory + ": " + std::strerror(errno);
  }
  return runDirectoryProblem(directory, uid);
}

}  // namespace kivot::spy
