// The SysOp's board end to end: the real kivotspy on a pseudo-terminal as the SysOp's terminal,
// read through libvterm, over a BBS with real doors running headless, each with its caller on a
// socket. What the board shows, how soon it follows what happens, and each of its keys, done to
// real doors; and `kivotnode message`, the same messages from a script.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
const std::string kDetach = "\x1d";  // Ctrl-]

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
    o.env = {{"RA", dir.path()},
             {"FLAXU", dir.path()},
             {"KIVOT_RUN", runDir},
             {"LC_ALL", "C.UTF-8"},
             {"KIVOT_LOG", dir.file("kivot.log")}};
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

// A larger terminal gives the text columns room and the keys their long names; a resize is drawn
// for at once, and a terminal too small is told what the board needs.
TEST_F(Board, LargerTerminalsAndResizes) {
  setNode(2, "Bartholomew Longname-Smythe", 33600, "Saint-Jean-sur-Richelieu", 1, "");
  Program b(board(40, 132));
  const VtScreen& s = b.console();
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 2), "Bartholomew Longname-Smythe"); })) << s.text();
  EXPECT_TRUE(has(nodeRow(s, 2), "Saint-Jean-sur-Richelieu")) << nodeRow(s, 2);
  EXPECT_TRUE(has(s.rowText(40), "watch (Ctrl-] comes back)")) << s.rowText(40);
  EXPECT_TRUE(has(s.rowText(2), "Watcher┐")) << s.rowText(2);

  b.resizeConsole(24, 80);
  ASSERT_TRUE(waitAll({&b}, [&] { return has(s.rowText(24), "Enter watch") && s.rowText(40).empty(); })) << s.text();
  EXPECT_TRUE(has(nodeRow(s, 2), "Bartholomew L ")) << nodeRow(s, 2);
  EXPECT_FALSE(has(nodeRow(s, 2), "Bartholomew Lo")) << "cut to its column";

  b.resizeConsole(20, 60);
  ASSERT_TRUE(waitAll({&b}, [&] { return has(s.text(), "needs a terminal of at least 80x24; this one is"); }))
      << s.text();
  EXPECT_TRUE(has(s.text(), "60x20. Make it larger, or press Q to leave.")) << s.text();
  b.sendConsole("m");  // nothing of the board is to be seen, so nothing of it answers
  b.resizeConsole(30, 100);
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 2), "Bartholomew"); })) << s.text();
  EXPECT_FALSE(has(s.text(), "Message to")) << s.text();
  b.sendConsole(keys::kEsc);
  EXPECT_EQ(b.waitExit(), 0);
}

// Live: a logon, a new activity, a door starting and a hang-up are on the board without a key,
// long before the five-second look (which the watch leaves out).
TEST_F(Board, WhatHappensIsOnTheBoardAtOnce) {
  Program b(board());
  const VtScreen& s = b.console();
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 5), "Alice Walker"); })) << s.text();

  Program logon(kivotnode({"set", "6", "--name", "Bob Jones", "--from", "Oslo"}));
  ASSERT_EQ(logon.waitExit(), 0);
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 6), "Bob Jones"); })) << s.text();
  EXPECT_TRUE(has(s.rowText(1), "2 on line")) << s.rowText(1);

  dir.write("USERDOES.5", "Reading the news\r\n");
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 5), "Reading the"); })) << s.text();

  Program d(headlessDoor(3));
  ASSERT_TRUE(waitAll({&b, &d}, [&] { return has(nodeRow(s, 3), "John Doe") && has(nodeRow(s, 3), "handle"); }))
      << s.text();
  ASSERT_TRUE(d.waitCaller(kPrompt));
  d.hangUpCaller();
  EXPECT_EQ(d.waitExit(), 0);
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 3), "Waiting For A Call"); })) << s.text();
  EXPECT_TRUE(has(s.text(), "node 3: the call has ended: the caller hung up")) << s.text();

  Program logoff(kivotnode({"free", "6"}));
  ASSERT_EQ(logoff.waitExit(), 0);
  ASSERT_TRUE(waitAll({&b}, [&] { return has(nodeRow(s, 6), "Waiting For A Call"); })) << s.text();
  b.sendConsole("Q");
  EXPECT_EQ(b.waitExit(), 0);
}

// The board with a door on node 3, whose caller the BBS recorded too, and a caller elsewhere on
// node 5; node 3 chosen.
class BoardKeys : public Board {
 protected:
  BoardKeys() { setNode(3, "John Doe", 38400, "Turku", 1); }
  void SetUp() override {
    ASSERT_TRUE(d.waitCaller(kPrompt));
    ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(nodeRow(s, 3), "handle"); })) << s.text() << b.stderrBytes();
    choose(3);
  }
  void choose(int node) {
    b.sendConsole(std::to_string(node));
    ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(s.rowText(detailsRow()), "Node " + std::to_string(node) + " "); }))
        << s.text();
  }
  int detailsRow() const { return 24 - logPaneLines() - 4; }
  static int logPaneLines() { return 4; }
  bool boardSays(std::string_view what) {
    return waitAll({&d, &b}, [&] { return has(s.rowText(detailsRow()), what); });
  }
  bool logSays(std::string_view what) {
    return waitAll({&d, &b}, [&] { return has(dir.read("kivot.log"), what); });
  }
  std::string me = getpwuid(geteuid())->pw_name;
  Program d{headlessDoor(3)};
  Program b{board()};
  const VtScreen& s = b.console();
};

TEST_F(BoardKeys, EnterWatchesTheNodeAndCtrlBracketComesBack) {
  b.sendConsole(keys::kEnter);
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return s.contains(kPrompt) && !s.contains("Kivot board"); })) << s.text();
  // The SysOp's own terminal says where it is and how to leave, and what its 24 rows cut off.
  EXPECT_TRUE(has(s.title(), "node 3, John Doe - Ctrl-] detaches")) << s.title();
  EXPECT_TRUE(has(s.title(), "this terminal is 80x24: row 25 (the status bar)")) << s.title();
  EXPECT_FALSE(d.caller().contains("Ctrl-]")) << "nothing of it on the caller's screen";
  ASSERT_TRUE(logSays("attach by=" + me));
  b.sendConsole(kDetach);
  ASSERT_TRUE(boardSays("detached from node 3; the call goes on")) << s.text();
  EXPECT_TRUE(s.contains("Kivot board"));
  EXPECT_TRUE(s.altScreen());
  ASSERT_TRUE(logSays("detach by=" + me));
  EXPECT_TRUE(d.running());
  // The board's keys work again.
  b.sendConsole("q");
  EXPECT_EQ(b.waitExit(), 0);
}

TEST_F(BoardKeys, CWatchesWithTheChatOpen) {
  b.sendConsole("c");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return d.caller().contains("SysOp breaking in for a chat:"); }))
      << d.caller().text();
  b.sendConsole("hello John");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return d.caller().contains("hello John"); }));
  b.sendConsole(keys::kEsc);
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return d.caller().contains("SysOp Chat Mode Ended."); }));
  ASSERT_TRUE(logSays("chat end"));
  b.sendConsole(kDetach);
  ASSERT_TRUE(boardSays("detached from node 3")) << s.text();
  b.sendConsole("q");
  EXPECT_EQ(b.waitExit(), 0);
}

TEST_F(BoardKeys, PlusAndMinusGiveAndTakeAMinute) {
  auto left = [&] {
    std::string row = nodeRow(s, 3);
    return row.substr(row.find("0:0") + 4, 5);  // behind the time on
  };
  ASSERT_EQ(left(), "   60") << nodeRow(s, 3);
  b.sendConsole("+");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return left() == "   61"; })) << nodeRow(s, 3);
  EXPECT_TRUE(has(s.rowText(detailsRow()), "node 3: a minute more asked for")) << s.text();
  b.sendConsole("--");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return left() == "   59"; })) << nodeRow(s, 3);
  ASSERT_TRUE(logSays("asked by=" + me + " time+"));
  ASSERT_TRUE(logSays("time given=1 left=61"));
  ASSERT_TRUE(logSays("time taken=1 left=59"));
  b.sendConsole("q");
  EXPECT_EQ(b.waitExit(), 0);
}

TEST_F(BoardKeys, HHangsUpAfterAYesOnly) {
  b.sendConsole("h");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(s.rowText(24), "Hang up John Doe on node 3? (y/N)"); }))
      << s.rowText(24);
  b.sendConsole("n");
  ASSERT_TRUE(boardSays("no hang-up"));
  EXPECT_TRUE(d.running());
  EXPECT_FALSE(d.callerLineClosed());
  b.sendConsole("hy");
  // The caller's line is a handle the BBS passed: the door lets it go and asks the BBS, by its exit
  // status, to hang up.
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return d.callerLineClosed(); }));
  EXPECT_EQ(d.waitExit(), 2);
  ASSERT_TRUE(boardSays("node 3: the call has ended: the SysOp asked the BBS to hang up")) << s.text();
  ASSERT_TRUE(logSays("asked by=" + me + " hang-up"));
  ASSERT_TRUE(logSays("sysop hang-up"));
  ASSERT_TRUE(logSays("end how=sysop-asked-hang-up"));
  b.sendConsole("q");
  EXPECT_EQ(b.waitExit(), 0);
}

// M writes to the chosen node's caller, by the door's editor rules, and the door shows it at once;
// A to every caller on line; a free node is refused as the door refuses it.
TEST_F(BoardKeys, MAndAWriteToTheCallers) {
  b.sendConsole("m");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(s.rowText(2), "Message to node 3, John Doe"); })) << s.text();
  b.sendConsole("Hello John,\rthe board goes down at ten.\r\r");
  ASSERT_TRUE(boardSays("sent to node 3 (John Doe)")) << s.text();
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return d.caller().contains("Message from SysOp on node 0:"); }))
      << d.caller().text();
  EXPECT_TRUE(d.caller().contains("the board goes down at ten."));
  d.sendCaller("\r\r");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return inListing(d); }));

  b.sendConsole("a");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(s.rowText(2), "Message to every caller on line"); })) << s.text();
  b.sendConsole("Five minutes left.\r\r");
  ASSERT_TRUE(boardSays("sent to 2 callers")) << s.text();
  EXPECT_TRUE(has(dir.read("SEM/NODE5.RA"), "Five minutes left."));

  choose(1);
  b.sendConsole("m");
  ASSERT_TRUE(boardSays("nobody is on node 1"));
  b.sendConsole("5h");
  ASSERT_TRUE(boardSays("no door runs on node 5: a hang-up goes through the door")) << s.text();
  // Esc leaves the editor and sends nothing; Esc on the board leaves it.
  b.sendConsole("m");
  ASSERT_TRUE(waitAll({&d, &b}, [&] { return has(s.rowText(2), "Message to node 5, Alice Walker"); })) << s.text();
  b.sendConsole("never sent");
  b.sendConsole(keys::kEsc);
  ASSERT_TRUE(boardSays("the message was not sent")) << s.text();
  EXPECT_FALSE(has(dir.read("SEM/NODE5.RA"), "never sent"));
  b.sendConsole(keys::kEsc);
  EXPECT_EQ(b.waitExit(), 0);
}

}  // namespace
}  // namespace kivot::e2e
