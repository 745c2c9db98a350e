// The key decoder on any bytes, cut into chunks at any points and times: it never crashes, every
// key it gives is one a PC keyboard makes, nothing stays undecided past the gap, and a key typed
// after the garbage still comes out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/keyboard/key_decoder.h"

namespace {

using kivot::BiosKey;

bool wellFormed(const BiosKey& k) {
  if (k.alt)
    return k.ch == 0 && ((k.scan >= 16 && k.scan <= 25) || (k.scan >= 30 && k.scan <= 38) ||
                         (k.scan >= 44 && k.scan <= 50) || (k.scan >= 120 && k.scan <= 131));
  if (k.ch != 0) return k.scan < 128;
  return k.scan == 3 || k.scan == 15 || (k.scan >= 59 && k.scan <= 68) ||
         (k.scan >= 71 && k.scan <= 83 && k.scan != 74 && k.scan != 76 && k.scan != 78);
}

void check(bool ok) {
  if (!ok) std::abort();
}

BiosKey drain(kivot::KeyDecoder& d, std::int64_t now) {
  BiosKey last{};
  while (auto k = d.next(now)) {
    check(wellFormed(*k));
    last = *k;
  }
  return last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kivot::KeyDecoder d;
  std::int64_t now = 0;
  std::size_t i = 0;
  // Each chunk: one control byte (length 1-16, then 0-60 ms of quiet before it), then the bytes.
  while (i < size) {
    std::uint8_t control = data[i++];
    std::size_t length = 1 + (control & 15);
    if (length > size - i) length = size - i;
    now += (control >> 4) * 4;
    d.feed(std::string_view(reinterpret_cast<const char*>(data + i), length), now);
    i += length;
    int wait = d.msUntilDecision(now);
    check(wait >= -1 && wait <= kivot::kEscGapMs);
    if (control & 0x80) drain(d, now);
  }
  drain(d, now);
  d.feed("z", now + 100);
  check(drain(d, now + 200) == BiosKey{'z', 44, false});
  check(d.msUntilDecision(now + 200) == -1);
  return 0;
}
