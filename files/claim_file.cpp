#include "files/claim_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/host_io.h"
#include "files/shared_open.h"

namespace kivot::files {

namespace {

// The last component of a DOS-style or host path.
std::string_view lastName(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path.substr(path.find(':') + 1) : path.substr(cut + 1);
}

}  // namespace

RenameResult renameNoReplace(std::string_view dosFrom, std::string_view dosTo) {
  std::string from = hostPath(dosFrom);
  // Most looks find no message file: asking the name first costs a look-up in the kernel's cache,
  // where a rename takes the directory for itself, and every door of the BBS claims in the same
  // directory. A file that turns up in between is taken by the next look.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 && errno == ENOENT && errorCodeForPath(ENOENT, from) == err::kFileNotFound)
    return RenameResult::SourceMissing;
  // The new name goes beside the old one as written: a name that is not there yet needs no search
  // of the directory for one that differs only in case.
  std::string to = from.substr(0, from.size() - lastName(from).size()) + std::string(lastName(dosTo));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return RenameResult::Renamed;
  int e = errno;
  // A file system that cannot rename without replacing (NFS): a second name, which an existing
  // target refuses as well, then the old one removed. A writer that opens the old name in between
  // reaches the renamed file, as one that opened it before the rename does.
  if (e == EINVAL || e == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return RenameResult::Renamed;
      e = errno;
      ::unlink(to.c_str());  // one file under both names would be read twice
    } else {
      e = errno;
    }
  }
  if (e == EEXIST) return RenameResult::TargetExists;
  if (errorCodeForPath(e, from) == err::kFileNotFound) return RenameResult::SourceMissing;
  throwFileError(e, from, "rename");
}

bool renameIfPresent(std::string_view dosFrom, std::string_view dosTo) {
  switch (renameNoReplace(dosFrom, dosTo)) {
    case RenameResult::Renamed:
      return true;
    case RenameResult::SourceMissing:
      return false;
    case RenameResult::TargetExists:
      break;
  }
  throwFileError(EEXIST, hostPath(dosTo), "rename");
}

ClaimedOpen ClaimedFile::open(std::string_view dosPath) {
  std::string path = hostPath(dosPath);
  OpenedName opened = openName(path, O_RDONLY);
  switch (opened.kind) {
    case NameKind::Absent:
      if (errorCodeForPath(opened.errnum, path) == err::kFileNotFound) return {};
      throwFileError(opened.errnum, path, "open");
    case NameKind::NotRegular: {
      struct stat st {};
      // A regular file now was one of two names at the open (its other name may be gone since).
      const bool secondName = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      return {secondName ? ClaimedOpen::Kind::SecondName : ClaimedOpen::Kind::NotRegular, std::nullopt};
    }
    case NameKind::Regular:
      break;
  }
  return {ClaimedOpen::Kind::Regular, ClaimedFile(opened.fd.release(), path)};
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

WriterCheck ClaimedFile::checkWriterLock() const {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  // A lock is asked of the server on NFS and SMB; a file system without locks tells nothing.
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) return WriterCheck::Unknown;
  return lock.l_type == F_UNLCK ? WriterCheck::Unknown : WriterCheck::WritersOpen;
}

std::uint64_t ClaimedFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throwFileError(errno, hostPath_, "stat");
  return static_cast<std::uint64_t>(st.st_size);
}

std::string ClaimedFile::read(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  bytes.resize(read(offset, bytes.data(), count));
  return bytes;
}

std::size_t ClaimedFile::read(std::uint64_t offset, char* into, std::size_t count) const {
  return readAt(fd_, reinterpret_cast<std::uint8_t*>(into), count, static_cast<off_t>(offset), hostPath_);
}

}  // namespace kivot::files
