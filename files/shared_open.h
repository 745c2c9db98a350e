#pragma once
// The one rule by which the programs open a file by its name: the directories they work in (the
// semaphore directory, RA, FLAXU, KIVOT, the node directories) are often writable by every local
// user, and a name there may have been planted by one of them. So a name is opened as itself,
// never through a symbolic link (O_NOFOLLOW), never waiting on a pipe or a device (O_NONBLOCK,
// taken off again once the name proved a regular file), and fstat must then say it is a regular
// file of no other name (a hard link to another user's file would be read out or written just as
// a link would). Anything else is not opened at all: the record files, the text files, appending and
// replacing all come through here, so no writer or reader of the programs can forget it.
//
// Files replaced whole never go through an open of their old name at all: see replace_file.h.
// Removing a name (unlink) never touches what a link points to and needs no rule.

#include <sys/stat.h>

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
  ScopedFd fd;       // open for Regular
  int errnum = 0;    // for Absent: ENOENT or ENOTDIR
  std::string what;  // for NotRegular: what the name is ("a symbolic link", "a named pipe", ...)
};

// A file the user names on a command line (an input to read) is opened as named: a link there is
// the user's own. Nothing is ever written through a link.
enum class Links { Refuse, Follow };

// Opens the name under the rule. `flags` is O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_EXCL or
// O_APPEND as needed; O_CLOEXEC and O_NOCTTY are always added. Failures other than an absent or
// unfit name throw DosError naming the file.
// Links::Follow only for reading.
OpenedName openName(const std::string& hostPath, int flags, Links links = Links::Refuse);

// As openName, for a file that must be there and regular: an absent name throws its error (53,
// 76), an unfit one the refusal below.
ScopedFd openRegular(const std::string& hostPath, int flags, const char* action);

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
