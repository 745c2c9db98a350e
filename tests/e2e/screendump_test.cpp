// The screendump tool: a byte stream through the local screen emulator, the screen printed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness/program.h"

namespace kivot::e2e {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Screendump, PrintsRowsAttributesAndCursor) {
  // "Hi", "X" in yellow on blue, ^V '*' (not an AVATAR command: '*' is text), ^Y '*' 3 (three
  // '*' with AVATAR; without it ^V and ^Y are dropped and 3 shows as its glyph).
  struct {
    const char* options;
    std::string row1;
    std::string attrs1;
    const char* cursor;
  } const cases[] = {
      {"", "HiX****" + std::string(73, ' '), "0707" + times("1E", 5) + times("07", 73), "cursor 1 8"},
      {"--no-avatar", "HiX**\u2665" + std::string(74, ' '), "0707" + times("1E", 4) + times("07", 74), "cursor 1 7"},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.console = false;
    o.argv = {"/bin/sh", "-c", std::string("printf 'Hi\\033[1;33;44mX\\026*\\031*\\003' | \"$0\" ") + c.options,
              KIVOT_TOOL_SCREENDUMP};
    Program p(o);
    ASSERT_EQ(p.waitExit(), 0) << p.stderrBytes();
    auto out = lines(p.stdoutBytes());
    ASSERT_EQ(out.size(), 52u) << c.options;
    EXPECT_EQ(out[0], c.row1) << c.options;
    EXPECT_EQ(out[24], std::string(80, ' '));
    EXPECT_EQ(out[25], "");
    EXPECT_EQ(out[26], c.attrs1) << c.options;
    EXPECT_EQ(out[50], times("07", 80));
    EXPECT_EQ(out[51], c.cursor) << c.options;
  }
}

// Bytes that arrive together: a sequence, an ESC chord, UTF-8, NUL (Ctrl-@, scan 3) and, at the end
// of input, a lone ESC.
TEST(Screendump, KeysPrintsOneKeyCodeALine) {
  RunOptions o;
  o.console = false;
  o.argv = {"/bin/sh", "-c", "printf 'A\\033[A\\033x\\303\\251\\r\\000\\033' | \"$0\" --keys", KIVOT_TOOL_SCREENDUMP};
  Program p(o);
  ASSERT_EQ(p.waitExit(), 0) << p.stderrBytes();
  EXPECT_EQ(p.stdoutBytes(), "65\n-72\n-45\n130\n13\n-3\n27\n");
}

TEST(Screendump, UnknownOptionIsAUsageError) {
  RunOptions o;
  o.console = false;
  o.argv = {KIVOT_TOOL_SCREENDUMP, "--bogus"};
  Program p(o);
  EXPECT_EQ(p.waitExit(), 2);
  EXPECT_NE(p.stderrBytes().find("usage"), std::string::npos);
}

}  // namespace
}  // namespace kivot::e2e
