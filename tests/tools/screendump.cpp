// screendump: shows what the local screen emulator makes of a byte stream, or which keys the
// keyboard decoder makes of terminal input.
//
//   screendump [--no-avatar] < bytes
//     The bytes go through the emulator (AVATAR codes interpreted unless --no-avatar) into a fresh
//     screen; printed are the 25 rows as UTF-8 text of 80 characters, an empty line, the 25 rows
//     of attributes as 80 two-digit hex numbers, and "cursor ROW COL".
//   screendump --keys < bytes
//     The bytes, timed as they arrive, go through the key decoder; printed is one key code a line
//     (the character code, or minus the scan code). A terminal as input wants raw mode first
//     (stty raw -echo).

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/local_screen.h"
#include "driver/pc_services.h"
#include "formats/cp437.h"
#include "platform/clock/monotonic.h"
#include "platform/keyboard/key_decoder.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr const char* kUsage = "usage: screendump [--no-avatar | --keys] < bytes\n";

std::string readAll(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

void dumpScreen(const kivot::TextScreen& screen) {
  std::string out;
  for (int row = 1; row <= kivot::kScreenRows; ++row) {
    out += kivot::cp437ToUtf8(screen.rowText(row));
    out += '\n';
  }
  out += '\n';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int row = 1; row <= kivot::kScreenRows; ++row) {
    for (int col = 1; col <= kivot::kScreenCols; ++col) {
      std::uint8_t attr = screen.attrAt(row, col);
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '\n';
  }
  out += "cursor " + std::to_string(screen.cursor().row) + ' ' + std::to_string(screen.cursor().col) + '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int dumpScreenOf(bool avatar) {
  std::ios::sync_with_stdio(false);
  kivot::TextScreen screen;
  kivot::LocalScreen local(screen);
  local.setAvatar(avatar);
  local.showText(readAll(std::cin));
  dumpScreen(screen);
  return 0;
}

void printKeys(kivot::KeyDecoder& decoder, std::int64_t now) {
  while (auto key = decoder.next(now)) std::printf("%d\n", kivot::keyCode(*key));
  std::fflush(stdout);
}

// Reads as the bytes come, so that an ESC and what follows it are timed as a terminal sends them;
// the end of input decides whatever is still pending.
int dumpKeys() {
  kivot::KeyDecoder decoder;
  char buffer[4096];
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, decoder.msUntilDecision(kivot::monotonicMs())) < 0 && errno != EINTR) break;
    if (in.revents != 0) {
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), kivot::monotonicMs());
    }
    printKeys(decoder, kivot::monotonicMs());
  }
  printKeys(decoder, kivot::monotonicMs() + kivot::kEscGapMs + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool avatar = true, keys = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-avatar") {
      avatar = false;
    } else if (arg == "--keys") {
      keys = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return keys ? dumpKeys() : dumpScreenOf(avatar);
}
