// The local screen emulator on any bytes: every write stays inside the window (the status rows
// keep a marker pattern), the cursor stays inside it, and the input fed in pieces gives the same
// screen as fed in one text.
//
// Input: one byte of options (bit 0 AVATAR off, bit 1 monochrome, bits 2-7 the size of the
// pieces), then the bytes shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/local_screen.h"

namespace {

void markStatusRows(kivot::TextScreen& screen) {
  for (int col = 1; col <= kivot::kScreenCols; ++col) {
    screen.put(24, col, static_cast<std::uint8_t>(col), 0xA5);
    screen.put(25, col, static_cast<std::uint8_t>(200 + col % 50), 0x5A);
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

void checkInsideWindow(const kivot::TextScreen& screen, const kivot::TextScreen& marked,
                       const kivot::LocalScreen& local) {
  const std::size_t statusStart = kivot::TextScreen::offset(24, 1);
  check(std::memcmp(screen.data() + statusStart, marked.data() + statusStart, kivot::kScreenBytes - statusStart) == 0);
  check(local.row() >= kivot::LocalScreen::kTop && local.row() <= kivot::LocalScreen::kBottom);
  check(local.col() >= kivot::LocalScreen::kLeft && local.col() <= kivot::LocalScreen::kRight);
  check(screen.cursor().row == local.row() && screen.cursor().col == local.col());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t piece = 1 + (options >> 2);

  kivot::TextScreen marked;
  markStatusRows(marked);
  kivot::TextScreen whole = marked, pieces = marked;
  kivot::LocalScreen wholeLocal(whole), piecesLocal(pieces);
  for (kivot::LocalScreen* local : {&wholeLocal, &piecesLocal})
    local->initialise((options & 1) == 0, (options & 2) != 0, 23);

  wholeLocal.showText(text);
  checkInsideWindow(whole, marked, wholeLocal);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    piecesLocal.showText(text.substr(at, piece));
    checkInsideWindow(pieces, marked, piecesLocal);
  }
  check(std::memcmp(whole.data(), pieces.data(), kivot::kScreenBytes) == 0);
  check(wholeLocal.row() == piecesLocal.row() && wholeLocal.col() == piecesLocal.col());
  check(wholeLocal.attribute() == piecesLocal.attribute());
  return 0;
}
