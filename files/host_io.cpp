#include "files/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/dos_error.h"

namespace kivot::files {

int openRetrying(const std::string& hostPath, int flags) { return openAtRetrying(AT_FDCWD, hostPath.c_str(), flags); }

int openAtRetrying(int directoryFd, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(directoryFd, name, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::size_t readAt(int fd, std::uint8_t* into, std::size_t count, off_t offset, const std::string& hostPath,
                   off_t knownSize) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, into + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, hostPath, "read");
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (offset + static_cast<off_t>(done) == knownSize) break;
  }
  return done;
}

void writeAt(int fd, const void* from, std::size_t count, off_t offset, const std::string& hostPath) {
  const char* bytes = static_cast<const char*>(from);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = offset == kAtPosition ? ::write(fd, bytes + done, count - done)
                                      : ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, hostPath, "write");
    }
    if (n == 0) throwFileError(ENOSPC, hostPath, "write");
    done += static_cast<std::size_t>(n);
  }
}

std::string readToEnd(int fd, const std::string& hostPath, off_t knownSize) {
  std::string data;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, hostPath, "read");
    }
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<off_t>(data.size()) == knownSize) return data;
  }
}

void closeChecked(int fd, const std::string& hostPath) {
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) throwFileError(errno, hostPath, "close");
}

ScopedFd::~ScopedFd() {
  if (fd_ >= 0) ::close(fd_);
}

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

void ScopedFd::close(const std::string& hostPath) {
  int fd = fd_;
  fd_ = -1;
  closeChecked(fd, hostPath);
}

}  // namespace kivot::files
