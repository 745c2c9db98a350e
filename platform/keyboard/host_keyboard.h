#pragma once
// The local keyboard on the host: keys decoded from a terminal's input. Reads never block: the
// descriptor is read only after poll() says it holds bytes, and only when no decoded key is
// waiting, so what the SysOp types ahead stays in the terminal's own buffer meanwhile.

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/keyboard.h"

namespace kivot {

class HostKeyboard final : public Keyboard {
 public:
  using MsClock = std::function<std::int64_t()>;
  // fd -1: a keyboard on which no key ever arrives. nowMs: a monotonic clock for the ESC gap.
  explicit HostKeyboard(int fd, MsClock nowMs = {});

  std::optional<BiosKey> peekKey() override;
  std::optional<BiosKey> readKey() override;
  int pollFd() const override { return fd_; }
  int msUntilDecision() const override;

  // The terminal hung up (end of file, EIO, POLLHUP): nothing more will come.
  bool hungUp() const { return hungUp_; }
  // Stops reading (the console turned headless); keys already decoded are dropped.
  void detach();
  // Reads from now on the terminal `fd` (one attached to a headless console).
  void attach(int fd);
  // A key put behind those waiting, as though typed (a SysOp key asked for from elsewhere).
  void press(BiosKey key) { keys_.push_back(key); }

 private:
  void fill();

  int fd_;
  MsClock nowMs_;
  KeyDecoder decoder_;
  std::deque<BiosKey> keys_;
  bool hungUp_ = false;
};

}  // namespace kivot
