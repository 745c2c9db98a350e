// screendump: shows what the local screen emulator makes of a byte stream.
//
//   screendump [--no-avatar] < bytes
//     The bytes go through the emulator (AVATAR codes interpreted unless --no-avatar) into a fresh
//     screen; printed are the 25 rows as UTF-8 text of 80 characters, an empty line, the 25 rows
//     of attributes as 80 two-digit hex numbers, and "cursor ROW COL".

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/local_screen.h"
#include "formats/cp437.h"
#include "platform/screen/text_screen.h"

namespace {

constexpr const char* kUsage = "usage: screendump [--no-avatar] < bytes\n";

std::string readAll(std::istream& in) {
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

}  // namespace

int main(int argc, char** argv) {
  bool avatar = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-avatar") {
      avatar = false;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::ios::sync_with_stdio(false);
  kivot::TextScreen screen;
  kivot::LocalScreen local(screen);
  local.setAvatar(avatar);
  local.showText(readAll(std::cin));
  dumpScreen(screen);
  return 0;
}
