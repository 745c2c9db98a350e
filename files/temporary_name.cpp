#include "files/temporary_name.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

#include "files/dos_error.h"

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

std::string directoryOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

TemporaryName::~TemporaryName() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

TemporaryFile createTemporaryBeside(const std::string& hostPath) {
  for (int tries = 1;; ++tries) {
    std::string name = temporaryName(hostPath, tries);
    ScopedFd fd(openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY));
    if (fd.get() >= 0) return {TemporaryName(std::move(name)), std::move(fd)};
    if (errno != EEXIST || tries >= kNameTries) throwFileError(errno, hostPath, "open");
  }
}

ScopedFd openUnnamedBeside(const std::string& hostPath) {
  return ScopedFd(::open(directoryOf(hostPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
}

int linkUnnamedAs(int unnamed, const std::string& hostPath) {
  const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
  // Made here, not through a link: a name that is there now, whatever it is, makes this fail.
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hostPath.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace kivot::files
