#pragma once
// A new file beside another, for a writer that puts it under the other's name only once it is
// whole: with no name at all where the file system allows (O_TMPFILE, linked in at the end), else
// under a temporary name nobody can guess ahead, created exclusively and never through a link, and
// removed again on every way out unless it was put in place.

#include <optional>
#include <string>

#include "files/host_io.h"

namespace kivot::files {

// Removes the temporary name on every way out unless it was renamed.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName();
  TemporaryName(TemporaryName&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TemporaryName& operator=(TemporaryName&&) = delete;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  const std::string& path() const { return path_; }
  void renamed() { path_.clear(); }

 private:
  std::string path_;
};

struct TemporaryFile {
  TemporaryName name;
  ScopedFd fd;  // open for writing
};

// A new file under a temporary name beside `hostPath` ("<hostPath>.<hex>.tmp"). Failures throw
// DosError naming `hostPath`: the temporary name means nothing to the SysOp.
TemporaryFile createTemporaryBeside(const std::string& hostPath);

// A file with no name in the directory of `hostPath`, open for writing; nothing (-1) where the
// file system cannot make one (NFS, SMB, FUSE).
ScopedFd openUnnamedBeside(const std::string& hostPath);

// Gives the file of `unnamed` the name `hostPath`; 0, or the errno (EEXIST: the name is taken,
// whatever is under it, for nothing is followed).
int linkUnnamedAs(int unnamed, const std::string& hostPath);

}  // namespace kivot::files
