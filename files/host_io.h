#pragma once
// POSIX calls on host paths for the file layer: retried when a signal interrupts them, failures
// thrown as DosErrors that name the file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivot::files {

// open(2) with O_CLOEXEC and mode 0666 for a created file; -1 with errno set on failure.
int openRetrying(const std::string& hostPath, int flags);
// The same for `name` from the directory open as `directoryFd` (openat(2); AT_FDCWD: the working
// directory).
int openAtRetrying(int directoryFd, const char* name, int flags);

// Reads up to `count` bytes at `offset`; fewer only at the end of the file. `knownSize`, when not
// negative, is the file's size as fstat said it after the open: a read that reaches it is taken
// for the end, so a small file costs one read, not a second one that finds nothing (a file that
// has grown since gave more, and is read on as ever).
std::size_t readAt(int fd, std::uint8_t* into, std::size_t count, off_t offset, const std::string& hostPath,
                   off_t knownSize = -1);
// Writes all `count` bytes at `offset`, or at the file position when `offset` is kAtPosition (the
// end, for a file opened with O_APPEND).
inline constexpr off_t kAtPosition = -1;
void writeAt(int fd, const void* from, std::size_t count, off_t offset, const std::string& hostPath);
// From the file's position (the start, after an open) to its end; `knownSize` as for readAt.
std::string readToEnd(int fd, const std::string& hostPath, off_t knownSize = -1);
// Closes and reports a failing close (a delayed write error of a network file system).
void closeChecked(int fd, const std::string& hostPath);

// Closes the descriptor on every way out unless it was closed on purpose.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd();
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept;
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over: it is no longer closed here.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close(const std::string& hostPath);

 private:
  int fd_;
};

}  // namespace kivot::files
