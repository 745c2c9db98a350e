#pragma once
// Sends to the caller's line, waiting while it is slow: a send that makes no progress for the
// stall limit counts as a lost line, so the door never hangs on a caller who stopped reading. The
// limit counts from the last byte that went out, so a slow line is waited for and a dead one is
// given up.

#include <chrono>
#include <functional>
#include <string_view>

namespace kivot {

class StallWatch {
 public:
  explicit StallWatch(std::chrono::milliseconds limit) : limit_(limit) {}

  // Called once per send that has to wait, before it waits.
  void setWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
  // Asked each time a send is about to wait: true gives the line up.
  void setEndRequestCheck(std::function<bool()> check) { endRequestCheck_ = std::move(check); }

  // Sends all of `bytes` on fd (a socket with send(2), which never raises SIGPIPE, and leaves the
  // descriptor shared with the BBS blocking as it is). False when the line is to count as lost:
  // an error (EPIPE, EIO, ECONNRESET), a hang-up, nothing sent for the whole limit, or an end
  // asked for while it waited.
  bool send(int fd, bool socket, std::string_view bytes) { return send(fd, socket, bytes, {}); }
  // The same for `first` and then `second`, in as few sends as the line takes, neither copied.
  bool send(int fd, bool socket, std::string_view first, std::string_view second);

 private:
  std::chrono::milliseconds limit_;
  std::function<void()> waitHook_;
  std::function<bool()> endRequestCheck_;
};

}  // namespace kivot
