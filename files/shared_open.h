#pragma once
// The one rule by which the programs open a file by its name: the directories they work in (the
// semaphore directory, RA, FLAXU, KIVOT, the node directories) are often writable by every local
// user, and a name there may have been planted by one of them. So a name is opened as itself,
// never through a symbolic link (O_NOFOLLOW), never waiting on a pipe or a device (O_NONBLOCK,
// taken off again for a writer once the name proved a regular file), and fstat must then say it
// is a regular file of no other name (a hard link to another user's file would be read out or
// written just as a link would). Anything else is not opened at all: the record files, the text
// files, appending and replacing all come through here, so no writer or reader of the programs
// can forget it.
//
// Files replaced whole never go through an open of their old name at all: see replace_file.h.
// Removing a name (unlink) never touches what a link points to and needs no rule.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "files/dos_error.h"
#include "files/host_io.h"

namespace kivot::files {

enum class NameKind {
  Absent,      // nothing under the name (error 53 or 76 as the directory is there or not)
  Regular,     // opened
  NotRegular,  // a link, a pipe, a directory, a device, a socket, or a file with other names
};

struct OpenedName {
  NameKind kind = NameKind::Absent;
  ScopedFd fd;            // open for Regular
  struct stat status {};  // for Regular: the open file's, as the rule looked at it
  int errnum = 0;         // for Absent: ENOENT or ENOTDIR
  std::string what;       // for NotRegular: what the name is ("a symbolic link", "a named pipe", ...)
};

// A file to open by the rule, and where the open starts: by its host path from the working
// directory, or as a name in a directory held open (DirectoryNames, dos_path.h), so that a reader
// of many files of one directory does not have the host walk the path to it again for each. The
// host path names the file in messages either way. One given by a DirectoryNames borrows its
// descriptor: it is used while that lives, never kept.
class FileAt {
 public:
  explicit FileAt(std::string hostPath) : hostPath_(std::move(hostPath)) {}
  // `hostPath` ends with the name of an entry of the directory open as `directoryFd`, from
  // `nameStart` on.
  FileAt(int directoryFd, std::string hostPath, std::size_t nameStart)
      : directoryFd_(directoryFd), hostPath_(std::move(hostPath)), nameStart_(nameStart) {}

  int directoryFd() const { return directoryFd_; }
  // The name as the open takes it, from directoryFd().
  const char* name() const { return hostPath_.c_str() + nameStart_; }
  const std::string& hostPath() const { return hostPath_; }

 private:
  int directoryFd_ = AT_FDCWD;
  std::string hostPath_;
  std::size_t nameStart_ = 0;
};

// A file the user names on a command line (an input to read) is opened as named: a link there is
// the user's own. Nothing is ever written through a link.
enum class Links { Refuse, Follow };

// Opens the name under the rule. `flags` is O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_EXCL or
// O_APPEND as needed; O_CLOEXEC and O_NOCTTY are always added. Failures other than an absent or
// unfit name throw DosError naming the file.
// Links::Follow only for reading.
OpenedName openName(const FileAt& file, int flags, Links links = Links::Refuse);
inline OpenedName openName(const std::string& hostPath, int flags, Links links = Links::Refuse) {
  return openName(FileAt(hostPath), flags, links);
}

// As openName, for a file that must be there and regular: an absent name throws its error (53,
// 76), an unfit one the refusal below.
ScopedFd openRegular(const FileAt& file, int flags, const char* action);
inline ScopedFd openRegular(const std::string& hostPath, int flags, const char* action) {
  return openRegular(FileAt(hostPath), flags, action);
}

// What a name is, by its lstat, when it is not a regular file of one name: "a symbolic link", "a
// named pipe", "a directory", ...; empty when it is.
std::string unfitKind(const struct stat& st);

// Error 75 (path/file access error) for a name the rule refuses, naming the file and what it is:
// "Path/File access error: open /bbs/sem/NODE2.RA: refused: it is a symbolic link, not a regular
// file of its own". A name someone planted is his act, not a fault of the system, so a caller that
// can go on without the file catches this one apart from the other file errors.
class RefusedName : public DosError {
 public:
  RefusedName(const std::string& hostPath, const char* action, const std::string& what);
  const std::string& hostPath() const { return hostPath_; }
  const std::string& kind() const { return kind_; }  // "a symbolic link", "a named pipe", ...

 private:
  std::string hostPath_, kind_;
};
[[noreturn]] void throwRefusedName(const std::string& hostPath, const char* action, const std::string& what);

}  // namespace kivot::files
