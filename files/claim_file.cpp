#include "files/claim_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/host_io.h"

namespace kivot::files {

bool renameIfPresent(std::string_view dosFrom, std::string_view dosTo) {
  std::string from = hostPath(dosFrom), to = hostPath(dosTo);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int e = errno;
  // A file system that cannot rename without replacing (NFS): a second name, which an existing
  // target refuses as well, then the old one removed. A writer that opens the old name in between
  // reaches the renamed file, as one that opened it before the rename does.
  if (e == EINVAL || e == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return true;
      e = errno;
      ::unlink(to.c_str());  // one file under both names would be read twice
    } else {
      e = errno;
    }
  }
  if (errorCodeForPath(e, from) == err::kFileNotFound) return false;
  throwFileError(e, from, "rename");
}

std::optional<ClaimedFile> ClaimedFile::openIfPresent(std::string_view dosPath) {
  std::string path = hostPath(dosPath);
  int fd = openRetrying(path, O_RDONLY);
  if (fd >= 0) return ClaimedFile(fd, path);
  int e = errno;
  if (errorCodeForPath(e, path) == err::kFileNotFound) return std::nullopt;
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
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throwFileError(errno, hostPath_, "seek");
  return readToEnd(fd_, hostPath_);
}

}  // namespace kivot::files
