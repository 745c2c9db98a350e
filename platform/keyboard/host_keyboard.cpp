#include "platform/keyboard/host_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock/monotonic.h"

namespace kivot {

HostKeyboard::HostKeyboard(int fd, MsClock nowMs) : fd_(fd), nowMs_(nowMs ? std::move(nowMs) : MsClock(monotonicMs)) {}

void HostKeyboard::fill() {
  std::int64_t now = nowMs_();
  if (keys_.empty() && fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready > 0 && (p.revents & POLLIN)) {
      char buf[256];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), now);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        hungUp_ = true;
      }
    } else if (ready > 0) {
      hungUp_ = true;  // POLLHUP, POLLERR or POLLNVAL without data
    }
    if (hungUp_) fd_ = -1;
  }
  while (auto k = decoder_.next(now)) keys_.push_back(*k);
}

std::optional<BiosKey> HostKeyboard::peekKey() {
  fill();
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<BiosKey> HostKeyboard::readKey() {
  fill();
  if (keys_.empty()) return std::nullopt;
  BiosKey k = keys_.front();
  keys_.pop_front();
  return k;
}

int HostKeyboard::msUntilDecision() const {
  if (!keys_.empty()) return 0;
  return decoder_.msUntilDecision(nowMs_());
}

void HostKeyboard::detach() {
  fd_ = -1;
  keys_.clear();
  decoder_ = KeyDecoder();
}

void HostKeyboard::attach(int fd) {
  detach();
  fd_ = fd;
  hungUp_ = false;
}

}  // namespace kivot
