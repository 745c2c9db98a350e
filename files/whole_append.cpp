#include "files/whole_append.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/dos_path.h"
#include "files/host_io.h"
#include "files/shared_open.h"
#include "files/temporary_name.h"

namespace kivot::files {

namespace {

enum class Step {
  Done,            // the piece is in the file
  Append,          // a file is under the name: append to it
  AppendCreating,  // the file system has neither names for unnamed files nor links: append, creating
  Again,           // not now: try again after a wait
};

struct Attempt {
  Step step;
  std::string why;  // for Again: what stood in the way
};

Attempt again(std::string why) { return {Step::Again, std::move(why)}; }

// ENOENT for a name this machine still has in its cache although another machine took it away;
// ESTALE for a file another machine removed. A directory that is not there is no moment's answer.
bool momentary(int errnum, const std::string& hostPath) {
  if (errnum == ESTALE) return true;
  return errnum == ENOENT && errorCodeForPath(ENOENT, hostPath) == err::kFileNotFound;
}

// A file linked in is told to a watch only as created, as a writer's new file is before it is
// written; an open for writing closed at once is told as a writer's close, which the node's door
// waits for. The file may already be claimed (then nothing is under the name, or another's file).
void tellWatchers(const std::string& hostPath) {
  ScopedFd fd(openRetrying(hostPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
}

Attempt putInPlace(const std::string& hostPath, std::string_view bytes) {
  // Renamed into place rather than linked where the file system can: a watch hears the rename.
  TemporaryFile temporary = createTemporaryBeside(hostPath);
  writeAt(temporary.fd.get(), bytes.data(), bytes.size(), kAtPosition, hostPath);
  temporary.fd.close(hostPath);
  const std::string& name = temporary.name.path();
  if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, hostPath.c_str(), RENAME_NOREPLACE) == 0) {
    temporary.name.renamed();
    return {Step::Done, {}};
  }
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    // NFS, SMB and sshfs rename only by replacing: a second name, which a name already there
    // refuses as well; the temporary one goes when `temporary` does.
    if (::link(name.c_str(), hostPath.c_str()) == 0) {
      tellWatchers(hostPath);
      return {Step::Done, {}};
    }
    e = errno;
    if (e == EPERM || e == EOPNOTSUPP || e == EMLINK) return {Step::AppendCreating, {}};
  }
  if (e == EEXIST) return {Step::Append, {}};
  if (momentary(e, hostPath)) return again(std::strerror(e));
  throwFileError(e, hostPath, "create");
}

// A regular file now, whatever it was at the open: a second name there a moment ago may be gone.
bool regularNow(const std::string& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Attempt appendLocked(const std::string& hostPath, std::string_view bytes, bool creating) {
  OpenedName opened = openName(hostPath, O_WRONLY | O_APPEND | (creating ? O_CREAT : 0));
  switch (opened.kind) {
    case NameKind::Absent:
      if (!momentary(opened.errnum, hostPath)) throwFileError(opened.errnum, hostPath, "open");
      return again("it was taken away meanwhile");  // by its reader: put in place anew
    case NameKind::NotRegular:
      // A program that renames by a link and an unlink leaves two names for a moment.
      if (regularNow(hostPath)) return again("it had a second name");
      throwRefusedName(hostPath, "open", opened.what);
    case NameKind::Regular:
      break;
  }
  const int fd = opened.fd.get();
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // from 0, to the end however far it grows
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int e = errno;
    if (e == EAGAIN || e == EACCES || e == EINTR) return again("another writer held a lock on it");
    // ENOLCK and the like: a file system without locks (an NFS mount with nolock); the one write
    // is what the other programs do as well.
  }
  // A reader that renamed the file away before this lock may be done with it already.
  struct stat mine {};
  struct stat named {};
  if (::fstat(fd, &mine) != 0) {
    // sshfs asks by the name: gone from under it is taken away too.
    if (errno != ENOENT && errno != ESTALE) throwFileError(errno, hostPath, "stat");
    return again("it was taken away meanwhile");
  }
  if (::lstat(hostPath.c_str(), &named) != 0 || named.st_ino != mine.st_ino || named.st_dev != mine.st_dev)
    return again("it was taken away meanwhile");
  writeAt(fd, bytes.data(), bytes.size(), kAtPosition, hostPath);
  // Closing gives the lock back, once an NFS client has sent what was written.
  opened.fd.close(hostPath);
  return {Step::Done, {}};
}

}  // namespace

void appendWhole(std::string_view dosPath, std::string_view bytes, const DeliveryPatience& patience) {
  const std::string host = hostPath(dosPath);
  if (host.empty()) throwDosError(err::kBadFileName, host, "open");
  int waited = 0;
  int wait = std::max(patience.firstWaitMs, 1);
  for (;;) {
    Attempt attempt = putInPlace(host, bytes);
    if (attempt.step == Step::Append || attempt.step == Step::AppendCreating)
      attempt = appendLocked(host, bytes, attempt.step == Step::AppendCreating);
    if (attempt.step == Step::Done) return;
    if (waited >= patience.totalMs)
      throw DeliveryFailed(err::kPathFileAccess, errorText(err::kPathFileAccess) + ": append to " + host + ": " +
                                                     attempt.why + ", for " + std::to_string(waited) + " ms");
    if (patience.pause)
      patience.pause(wait);
    else
      ::poll(nullptr, 0, wait);
    waited += wait;
    wait = std::min(wait * 2, patience.longestWaitMs);
  }
}

}  // namespace kivot::files
