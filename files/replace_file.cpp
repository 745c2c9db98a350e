#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>

#include "files/dos_error.h"
#include "files/host_io.h"
#include "files/shared_open.h"

namespace kivot::files {

namespace {

constexpr int kNameTries = 16;

// A name beside the target that nobody can guess ahead; another user who made one first only
// makes us pick again.
std::string temporaryName(const std::string& hostPath, int attempt) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
    random = (static_cast<std::uint64_t>(::getpid()) << 8) + static_cast<std::uint64_t>(attempt);  // early at boot
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, random & 0xFFFFFFFFFFFF, 16).ptr;
  return hostPath + "." + std::string(digits, end) + ".tmp";
}

// Removes the temporary name on every way out unless it was renamed.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  const std::string& path() const { return path_; }
  void renamed() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

void replaceFile(const std::string& hostPath, std::string_view bytes) {
  std::optional<mode_t> oldMode;
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) == 0) {
    std::string what = unfitKind(st);
    if (!what.empty()) throwRefusedName(hostPath, "replace", what);
    // A file kept read-only stays so, though the directory would allow the rename.
    if (::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0) throwFileError(errno, hostPath, "open");
    oldMode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    throwFileError(errno, hostPath, "replace");
  }

  std::optional<TemporaryName> temporary;
  ScopedFd fd;
  for (int tries = 1; !temporary; ++tries) {
    std::string name = temporaryName(hostPath, tries);
    fd = ScopedFd(openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY));
    if (fd.get() >= 0) {
      temporary.emplace(std::move(name));
    } else if (errno != EEXIST || tries >= kNameTries) {
      // The target's name in the message: the temporary one means nothing to the SysOp.
      throwFileError(errno, hostPath, "open");
    }
  }
  writeAt(fd.get(), bytes.data(), bytes.size(), kAtPosition, hostPath);
  if (oldMode && ::fchmod(fd.get(), *oldMode) != 0) throwFileError(errno, hostPath, "keep the permissions of");
  int synced;
  do {
    synced = ::fsync(fd.get());
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) throwFileError(errno, hostPath, "sync");
  fd.close(hostPath);
  if (::rename(temporary->path().c_str(), hostPath.c_str()) != 0) throwFileError(errno, hostPath, "replace");
  temporary->renamed();
}

}  // namespace kivot::files
