#pragma once
// Taking over a file that other programs append to, so that nothing they write is lost: the file
// is renamed to a private name in the same directory (new writers then create a new file), and a
// read lease tells when no process still has the renamed file open for writing. The lease is only
// granted while no one has the file open for writing, and only to the file's owner (or a process
// allowed to take leases); where it cannot be had, the caller falls back on watching the size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivot::files {

// Renames within one directory, never replacing an existing target (where the file system cannot
// rename so, by a second link and an unlink). False when `dosFrom` does not exist; other failures
// (a missing directory, a target already there) throw DosError.
bool renameIfPresent(std::string_view dosFrom, std::string_view dosTo);

enum class WriterCheck {
  NoWriters,    // a read lease was granted: no process has the file open for writing
  WritersOpen,  // some process still has it open for writing
  Unknown,      // no lease can be had here (not the owner, a file system without leases)
};

// A file opened read-only for reading in steps; closed by the destructor.
class ClaimedFile {
 public:
  // Empty when the file does not exist; other failures throw DosError.
  static std::optional<ClaimedFile> openIfPresent(std::string_view dosPath);
  ClaimedFile(ClaimedFile&& other) noexcept;
  ClaimedFile& operator=(ClaimedFile&&) = delete;
  ClaimedFile(const ClaimedFile&) = delete;
  ~ClaimedFile();

  // Asks for a read lease and gives it back at once: whether writers have the file open now.
  WriterCheck checkWriters();
  // Everything from `offset` to the end as it is now.
  std::string readFrom(std::uint64_t offset) const;

 private:
  ClaimedFile(int fd, std::string hostPath) : fd_(fd), hostPath_(std::move(hostPath)) {}
  int fd_ = -1;
  std::string hostPath_;
};

}  // namespace kivot::files
