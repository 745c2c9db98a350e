#pragma once
// The caller's output between two waits, gathered so that a screen leaves in one write rather than
// one per line. The kit adds the bytes as they are to go out (escaped already where the line wants
// it) and sends them with flush: before every wait, at close, before DTR drops, and once the
// gathered amount reaches the limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivot {

class OutputGatherer {
 public:
  // Output gathered beyond this goes out at once rather than at the next wait.
  static constexpr std::size_t kLimit = 128 * 1024;

  // Where bytes are added; full() says when they should go out.
  std::string& pending() { return pending_; }
  bool full() const { return pending_.size() >= kLimit; }
  bool empty() const { return pending_.empty(); }
  void clear() { pending_.clear(); }

  // Hands everything gathered to send(bytes), from a buffer of its own, so that what the send
  // calls (hooks that draw the SysOp's screen) can never change what is being sent; bytes added
  // meanwhile wait for the next flush. The buffer's memory comes back for the next gathering.
  template <class Send>
  void flush(Send&& send) {
    if (pending_.empty()) return;
    flushWith({}, [&](std::string_view gathered, std::string_view) { send(gathered); });
  }

  // A text this long is no screen being drawn but a long message's lines: copied into the
  // gathering it would cost a copy of every byte and wait there for nothing.
  static constexpr std::size_t kLongText = 16 * 1024;

  // Whether `bytes` go out at once with what is gathered, by flushWith, rather than being copied
  // in first: a long text, or one that would fill the gathering.
  bool goesOutWith(std::string_view bytes) const {
    return bytes.size() >= kLongText || pending_.size() + bytes.size() >= kLimit;
  }
  // As flush, with `bytes` behind what was gathered: send(gathered, bytes).
  template <class Send>
  void flushWith(std::string_view bytes, Send&& send) {
    std::string out;
    out.swap(pending_);
    send(std::string_view(out), bytes);
    out.clear();
    if (pending_.empty()) pending_.swap(out);
  }

 private:
  std::string pending_;
};

}  // namespace kivot
