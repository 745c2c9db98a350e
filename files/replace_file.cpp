#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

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

void syncOrThrow(int fd, const std::string& hostPath, Durability durability) {
  if (durability == Durability::OfTheMoment) return;
  int synced;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) throwFileError(errno, hostPath, "sync");
}

// A name that is not there yet gets its file written with no name at all and then linked in
// whole: one change of the directory, where a temporary name and its rename make three, and each
// is told to every program that watches the directory (every door, for an activity file). False
// where the file system or /proc cannot do it, or where the name turned up meanwhile: the
// temporary name then does it.
bool linkedInWhole(const std::string& hostPath, std::string_view bytes, Durability durability) {
  const std::size_t slash = hostPath.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
  ScopedFd fd(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (fd.get() < 0) return false;
  writeAt(fd.get(), bytes.data(), bytes.size(), kAtPosition, hostPath);
  syncOrThrow(fd.get(), hostPath, durability);
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  // Made here, not through a link: a name that is there now, whatever it is, makes this fail.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hostPath.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  fd.close(hostPath);
  return true;
}

}  // namespace

void replaceFile(const std::string& hostPath, std::string_view bytes, Durability durability) {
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

  if (!oldMode && linkedInWhole(hostPath, bytes, durability)) return;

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
  syncOrThrow(fd.get(), hostPath, durability);
  fd.close(hostPath);
  if (::rename(temporary->path().c_str(), hostPath.c_str()) != 0) throwFileError(errno, hostPath, "replace");
  temporary->renamed();
}

}  // namespace kivot::files
