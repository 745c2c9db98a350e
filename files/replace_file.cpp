#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "files/dos_error.h"
#include "files/host_io.h"
#include "files/shared_open.h"
#include "files/temporary_name.h"

namespace kivot::files {

namespace {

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
  ScopedFd fd = openUnnamedBeside(hostPath);
  if (fd.get() < 0) return false;
  writeAt(fd.get(), bytes.data(), bytes.size(), kAtPosition, hostPath);
  syncOrThrow(fd.get(), hostPath, durability);
  if (linkUnnamedAs(fd.get(), hostPath) != 0) return false;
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

  TemporaryFile temporary = createTemporaryBeside(hostPath);
  ScopedFd& fd = temporary.fd;
  writeAt(fd.get(), bytes.data(), bytes.size(), kAtPosition, hostPath);
  if (oldMode && ::fchmod(fd.get(), *oldMode) != 0) throwFileError(errno, hostPath, "keep the permissions of");
  syncOrThrow(fd.get(), hostPath, durability);
  fd.close(hostPath);
  if (::rename(temporary.name.path().c_str(), hostPath.c_str()) != 0) throwFileError(errno, hostPath, "replace");
  temporary.name.renamed();
}

}  // namespace kivot::files
