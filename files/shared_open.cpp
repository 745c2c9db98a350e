#include "files/shared_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/dos_error.h"

namespace kivot::files {

namespace {

// A file under a lease (another process's, or ours for a moment while a claimed file is checked)
// refuses a non-blocking open until the lease is given up; ours is given up at once.
constexpr int kLeaseTries = 20;
constexpr int kLeaseWaitMs = 10;

// What the name is when it is no regular file, or (when `oneName`) a regular file with other names
// too; empty when it is fit.
std::string unfitFor(const struct stat& st, bool oneName) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (!S_ISREG(st.st_mode)) return "something else";
  if (oneName && st.st_nlink > 1) return "a file with " + std::to_string(st.st_nlink) + " names (a hard link)";
  return {};
}

OpenedName unfit(std::string what) {
  OpenedName opened;
  opened.kind = NameKind::NotRegular;
  opened.what = what.empty() ? "something else" : std::move(what);
  return opened;
}

std::string unfitByName(const FileAt& file) {
  struct stat st {};
  return ::fstatat(file.directoryFd(), file.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? unfitFor(st, true) : std::string();
}

}  // namespace

std::string unfitKind(const struct stat& st) { return unfitFor(st, true); }

OpenedName openName(const FileAt& file, int flags, Links links) {
  const std::string& hostPath = file.hostPath();
  // A second name of another user's file would be read out or written just as a link would.
  bool strict = links == Links::Refuse || (flags & O_ACCMODE) != O_RDONLY;
  int noFollow = strict ? O_NOFOLLOW : 0;
  for (int tries = 1;; ++tries) {
    ScopedFd fd(openAtRetrying(file.directoryFd(), file.name(), flags | noFollow | O_NONBLOCK | O_NOCTTY));
    if (fd.get() >= 0) {
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0) {
        // sshfs asks the server by the name: another machine took the file away since the open.
        if (errno != ENOENT && errno != ESTALE) throwFileError(errno, hostPath, "stat");
        OpenedName absent;
        absent.errnum = ENOENT;
        return absent;
      }
      if (std::string what = unfitFor(st, strict); !what.empty()) return unfit(std::move(what));
      // O_NONBLOCK changes the reads of a regular file only under a mandatory lock, which Linux
      // has not had since 5.15: a file opened for reading keeps it, one opened for writing has it
      // taken off. Its status flags are those asked for (F_SETFL changes only O_APPEND,
      // O_NONBLOCK and their like), so they need no asking first.
      if ((flags & O_ACCMODE) != O_RDONLY && ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throwFileError(errno, hostPath, "open");
      OpenedName opened;
      opened.kind = NameKind::Regular;
      opened.fd = std::move(fd);
      opened.status = st;
      return opened;
    }
    int e = errno;
    switch (e) {
      case ENOENT:
      case ENOTDIR:
      case ESTALE: {  // a network file system's file that another machine removed
        OpenedName absent;
        absent.errnum = e == ESTALE ? ENOENT : e;
        return absent;
      }
      case ELOOP:   // O_NOFOLLOW's answer for a symbolic link
      case ENXIO:   // a pipe nobody reads (opened for writing), a socket, a device without its driver
      case EISDIR:  // a directory opened for writing
        return unfit(unfitByName(file));
      case EWOULDBLOCK:
        if (tries >= kLeaseTries) return unfit("a file another process holds a lease on");
        ::poll(nullptr, 0, kLeaseWaitMs);
        continue;
      default:
        throwFileError(e, hostPath, "open");
    }
  }
}

ScopedFd openRegular(const FileAt& file, int flags, const char* action) {
  const std::string& hostPath = file.hostPath();
  OpenedName opened = openName(file, flags);
  switch (opened.kind) {
    case NameKind::Regular:
      return std::move(opened.fd);
    case NameKind::Absent:
      throwFileError(opened.errnum, hostPath, action);
    case NameKind::NotRegular:
      break;
  }
  throwRefusedName(hostPath, action, opened.what);
}

RefusedName::RefusedName(const std::string& hostPath, const char* action, const std::string& what)
    : DosError(err::kPathFileAccess, errorText(err::kPathFileAccess) + ": " + action + " " + hostPath +
                                         ": refused: it is " + what + ", not a regular file of its own"),
      hostPath_(hostPath),
      kind_(what) {}

void throwRefusedName(const std::string& hostPath, const char* action, const std::string& what) {
  throw RefusedName(hostPath, action, what);
}

}  // namespace kivot::files
