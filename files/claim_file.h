#pragma once
// Taking over a file that other programs append to, so that nothing they write is lost: the file
// is renamed to a private name in the same directory (new writers then create a new file), and a
// read lease tells when no process still has the renamed file open for writing. The lease is only
// granted while no one has the file open for writing, and only to the file's owner (or a process
// allowed to take leases); where it cannot be had, the caller falls back on watching the size.
// Only regular files are taken over: a symbolic link, a directory, a pipe or a device in that name
// is never opened through and never read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivot::files {

enum class RenameResult { Renamed, SourceMissing, TargetExists };

// Renames within one directory, never replacing an existing target (where the file system cannot
// rename so, by a second link and an unlink). Other failures (a missing directory) throw DosError.
RenameResult renameNoReplace(std::string_view dosFrom, std::string_view dosTo);

// The same, false when `dosFrom` does not exist; a target already there throws DosError as well.
bool renameIfPresent(std::string_view dosFrom, std::string_view dosTo);

enum class WriterCheck {
  NoWriters,    // a read lease was granted: no process has the file open for writing
  WritersOpen,  // some process still has it open for writing, or holds a write lock on it
  Unknown,      // no lease can be had here (not the owner, a file system without leases)
};

class ClaimedFile;

struct ClaimedOpen;

// A regular file opened read-only for reading in pieces; closed by the destructor.
class ClaimedFile {
 public:
  // Opens the name itself, never a file a symbolic link in it points to: anything but a regular
  // file comes back as NotRegular without being read (a pipe or a device is not even waited for).
  // Failures other than a missing file throw DosError.
  static ClaimedOpen open(std::string_view dosPath);
  ClaimedFile(ClaimedFile&& other) noexcept;
  ClaimedFile& operator=(ClaimedFile&&) = delete;
  ClaimedFile(const ClaimedFile&) = delete;
  ~ClaimedFile();

  // Asks for a read lease and gives it back at once: whether writers have the file open now.
  WriterCheck checkWriters();
  // Where a lease tells nothing (a network file system: it is granted while a writer on another
  // machine holds the file), whether a writer holds a write lock on the file now, as writers of
  // whole_append.h do while they append: WritersOpen, else Unknown.
  WriterCheck checkWriterLock() const;
  std::uint64_t size() const;
  // Up to `count` bytes from `offset`; fewer only at the end of the file.
  std::string read(std::uint64_t offset, std::size_t count) const;
  // The same into memory of the caller's, which a reader in parts uses again: how many came.
  std::size_t read(std::uint64_t offset, char* into, std::size_t count) const;

 private:
  ClaimedFile(int fd, std::string hostPath) : fd_(fd), hostPath_(std::move(hostPath)) {}
  int fd_ = -1;
  std::string hostPath_;
};

struct ClaimedOpen {
  // SecondName: a regular file with another name too, which a writer that puts a file in place
  // by a link and an unlink leaves for a moment; it is not opened.
  enum class Kind { Absent, Regular, NotRegular, SecondName } kind = Kind::Absent;
  std::optional<ClaimedFile> file;  // for Regular
};

}  // namespace kivot::files
