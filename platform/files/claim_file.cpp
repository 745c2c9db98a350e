#include "platform/files/claim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"

namespace kivot::files {

namespace {

// ENOENT is "not there" when the directory that should hold the file exists; otherwise the path
// itself is wrong, which the caller must hear about.
bool absentInExistingDirectory(int errnum, const std::string& path) {
  if (errnum != ENOENT) return false;
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool renameIfPresent(std::string_view dosFrom, std::string_view dosTo) {
  std::string from = hostPath(dosFrom), to = hostPath(dosTo);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int e = errno;
  if (absentInExistingDirectory(e, from)) return false;
  throwFileError(e, from, "rename");
}

std::optional<ClaimedFile> ClaimedFile::openIfPresent(std::string_view dosPath) {
  std::string path = hostPath(dosPath);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return ClaimedFile(fd, path);
  int e = errno;
  if (absentInExistingDirectory(e, path)) return std::nullopt;
  throwFileError(e, path, "open");
}

ClaimedFile::ClaimedFile(ClaimedFile&& other) noexcept : fd_(other.fd_), hostPath_(std::move(other.hostPath_)) {
  other.fd_ = -1;
}

ClaimedFile::~ClaimedFile() {
  if (fd_ >= 0) ::close(fd_);
}

WriterCheck ClaimedFile::checkWriters() {
  if (::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0) {
    // Held only for this test: no one can open the private name, so no writer can come later.
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    return WriterCheck::NoWriters;
  }
  return errno == EAGAIN ? WriterCheck::WritersOpen : WriterCheck::Unknown;
}

std::string ClaimedFile::readFrom(std::uint64_t offset) const {
  std::string out;
  char buffer[8192];
  auto at = static_cast<off_t>(offset);
  for (;;) {
    ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, hostPath_, "read");
    }
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

}  // namespace kivot::files
