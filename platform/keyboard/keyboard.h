#pragma once
// The local keyboard as the BIOS offered it: a buffer of keys, each a character code and a scan
// code. A key without a character (cursor keys, function keys, Alt chords) has character 0 and its
// scan code: Up 72, Left 75, Right 77, Down 80, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83,
// F1-F10 59-68, Alt-X 45, Alt-R 19, Alt-H 35, Alt-J 36, Alt-C 46, Alt-minus 130, Alt-equals 131.

#include <cstdint>
#include <optional>

namespace kivot {

struct BiosKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool alt = false;  // typed with Alt held
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

namespace scan {
inline constexpr std::uint8_t kUp = 72, kLeft = 75, kRight = 77, kDown = 80, kHome = 71, kEnd = 79, kPgUp = 73,
                              kPgDn = 81, kIns = 82, kDel = 83, kF1 = 59, kF10 = 68;
inline constexpr std::uint8_t kAltX = 45, kAltR = 19, kAltH = 35, kAltJ = 36, kAltC = 46, kAltMinus = 130,
                              kAltEquals = 131;
}  // namespace scan

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The key at the head of the buffer, left there; never waits.
  virtual std::optional<BiosKey> peekKey() = 0;
  // Takes the key at the head of the buffer; never waits.
  virtual std::optional<BiosKey> readKey() = 0;
  // Alt is held: the key waiting at the head of the buffer is an Alt chord.
  bool altHeld() {
    auto k = peekKey();
    return k && k->alt;
  }
  // For the host's wait: a descriptor to poll for input (-1: none) and how soon, in ms, the
  // keyboard needs another look without new input (a lone ESC deciding; -1: never).
  virtual int pollFd() const { return -1; }
  virtual int msUntilDecision() const { return -1; }
};

}  // namespace kivot
