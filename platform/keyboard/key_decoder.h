#pragma once
// Terminal input bytes to PC keys. Ordinary bytes are character codes with the scan code of their
// key on a US keyboard; the cursor, editing and function keys of xterm, VT220, the Linux console,
// tmux and screen (CSI and SS3 forms, modifiers ignored) become character 0 and the PC scan code;
// ESC followed within kEscGapMs by a letter, digit, "-" or "=" is that key with Alt held; an ESC
// with nothing after it for kEscGapMs is character 27; UTF-8 becomes the CP437 byte where there is
// one. Bytes arrive in any chunks: a partial sequence waits for more. The decoder never reads a
// clock and never blocks: the caller passes the time with each call, so the ESC rule is exact.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard/keyboard.h"

namespace kivot {

// How long a lone ESC waits for the rest of a sequence or an Alt chord.
inline constexpr int kEscGapMs = 30;

class KeyDecoder {
 public:
  void feed(std::string_view bytes, std::int64_t nowMs);
  // A decided key, or none yet.
  std::optional<BiosKey> next(std::int64_t nowMs);
  // Milliseconds until an undecided prefix (a lone ESC, a partial sequence) is decided without new
  // input; 0 when a key is ready; -1 when nothing is pending.
  int msUntilDecision(std::int64_t nowMs) const;

  // Longest prefix ever kept undecided; longer sequences are dropped as garbage.
  static constexpr std::size_t kMaxPending = 32;

 private:
  void decodeReady();
  void settle(std::int64_t nowMs);

  std::string pending_;
  std::deque<BiosKey> ready_;
  std::int64_t lastInputMs_ = 0;
};

}  // namespace kivot
