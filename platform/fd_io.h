#pragma once
// Writing a whole buffer to a descriptor, retrying after signals. Async-signal-safe (write(2)
// only), so signal handlers use it too.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kivot {

// False when the descriptor failed (EIO, EPIPE, EAGAIN and the like) before all was written.
inline bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace kivot
