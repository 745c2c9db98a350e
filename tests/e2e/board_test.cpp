// The SysOp's board end to end: the real kivotspy on a pseudo-terminal as the SysOp's terminal,
// read through libvterm, over a BBS with real doors running headless, each with its caller on a
// socket. What the board shows, how soon it follows what happens, and each of its keys, done to
// real doors; and `kivotnode message`, the same messages from a script.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
const std::string kDetach = "\x1d";  // Ctrl-]

// Pumps every program given until pred() holds.
bool waitAll(std::initializer_list<Program*> programs, const std::function<bool()>& pred,
             std::chrono::milliseconds timeout = kWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Program* p : programs) p->pump(5);
  }
  return true;
}

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

class Board : public ::testing::Test, public DoorBbs {
 protected:
  Board() {
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);
    storeConfig();
  }

  RunOptions headlessDoor(int node, const std::string& name = "JOHN DOE") {
    RunOptions o = door(node, name);
    o.console = false;
    o.env["KIVOT_RUN"] = runDir;
    o.env["KIVOT_LOG"] = dir.file("kivot.log");
    return o;
  }
  RunOptions board(int rows = 24, int cols = 80, std::vector<std::string> args = {}) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTSPY};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = {{"RA", dir.path()},      {"FLAXU", dir.path()},     {"KIVOT_RUN", runDir},
             {"LC_ALL", "C.UTF-8"}, {"KIVOT_LOG", dir.file("kivot.log")}};
    o.rows = rows;
    o.cols = cols;
    return o;
  }
  RunOptions kivotnode(std::vector<std::string> args) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTNODE};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    o.console = false;
    return o;
  }

  // The node's row in the board's box, from its left edge; empty when none is shown.
  static std::string nodeRow(const VtScreen& screen, int node) {
    std::string number = std::to_string(node);
    const std::string start = "│" + std::string(4 - number.size(), ' ') + number + " ";
    for (int row = 3; row < screen.rows(); ++row) {
      std::string text = screen.rowText(row);
      if (text.rfind(start, 0) == 0) return text;
    }
    return {};
  }
  // The door's caller screen shows the listing: ready for the SysOp's keys to reach it.
  static bool inListing(Program& d) { return d.caller().contains(kPrompt); }

  TempDir runs;
  std::string runDir = runs.file("run");
};

TEST_F(Board, EveryNodeOnOneScreenAt80x24) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  Program b(board());
  const VtScreen& s = b.console();
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(nodeRow(s, 3), "handle"); })) << s.text();
  EXPECT_TRUE(s.altScreen());
  EXPECT_TRUE(has(s.rowText(1), "Kivot board")) << s.rowText(1);
  EXPECT_TRUE(has(s.rowText(1), "2 on line, 7 nodes")) << s.rowText(1);
  EXPECT_TRUE(has(s.rowText(2), "┌Node─Caller")) << s.rowText(2);
  // The caller in the door, the door's line and charset as it decided it, its minutes.
  const std::string three = nodeRow(s, 3);
  EXPECT_TRUE(has(three, "John Doe")) << three;
  EXPECT_TRUE(has(three, "cp437")) << three;
  EXPECT_TRUE(has(three, "0:00")) << three;
  EXPECT_TRUE(has(three, " 60 ")) << three;
  // A caller elsewhere on the BBS, and free nodes.
  EXPECT_TRUE(has(nodeRow(s, 5), "Alice Walker")) << nodeRow(s, 5);
  EXPECT_TRUE(has(nodeRow(s, 5), "Helsinki")) << nodeRow(s, 5);
  EXPECT_TRUE(has(nodeRow(s, 1), "Waiting For A Call")) << nodeRow(s, 1);
  EXPECT_TRUE(has(nodeRow(s, 7), "Waiting For A Call")) << s.text();
  // The keys named on the last row; the log's pane above it.
  EXPECT_TRUE(has(s.rowText(24), "Enter watch")) << s.rowText(24);
  EXPECT_TRUE(has(s.rowText(24), "Q quit")) << s.rowText(24);
  EXPECT_TRUE(has(s.text(), "┌─ Log ─")) << s.text();
  EXPECT_TRUE(waitAll({&d, &b}, [&] { return has(s.text(), "node 3 \"John Doe\": start"); })) << s.text();
  EXPECT_EQ(s.rowText(25), "");

  b.sendConsole("q");
  EXPECT_EQ(b.waitExit(), 0);
  EXPECT_FALSE(b.consoleInRawMode());
  EXPECT_FALSE(b.console().altScreen());
  EXPECT_TRUE(d.running());
  d.sendCaller("\r");
  EXPECT_EQ(d.waitExit(), 0);
}

}  // namespace
}  // namespace kivot::e2e
