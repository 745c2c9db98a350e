// The listing acts on changes as they happen: a message sent to the door's node and a caller who
// logs on elsewhere reach the screen well before the five-second refresh, and with the watch off
// (KIVOT_WATCH=off) at that refresh, as before, which the door tells the SysOp once. A burst of
// changes is one redraw or two, not one each. After a chat the page comes back as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "files/text_file.h"
#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
constexpr std::string_view kMessage = "\x0b]497 John Doe \x0b]496 3:\r\nHello at once\r\n\r\n\x0b]258\x01\r\n";

int redraws(const Program& p) { return countOf(p.callerBytes(), ") To Continue: "); }

// A change made just after a refresh: with the watch it is on the screen well before the next
// refresh, five seconds on; without it, at that refresh (a loaded machine only makes it later).
void expectArrival(bool watched, Clock::time_point changed) {
  double took = std::chrono::duration<double>(Clock::now() - changed).count();
  if (watched)
    EXPECT_LT(took, 2.5);
  else
    EXPECT_GT(took, 3.5);
}

class DoorWatch : public ::testing::Test, public DoorBbs {
 protected:
  DoorWatch() {
    setNode(3, "John Doe", 38400, "Espoo", 4);
    storeConfig();
  }
  RunOptions door(int node, bool watched) {
    RunOptions o = DoorBbs::door(node);
    if (!watched) o.env["KIVOT_WATCH"] = "off";
    return o;
  }
  // Waits until the door has just refreshed the page: the five-second refresh is then furthest off.
  static bool waitForRefresh(Program& p) {
    int before = redraws(p);
    return p.waitUntil([&] { return redraws(p) > before; });
  }
};

TEST_F(DoorWatch, AMessageArrivesWellBeforeTheRefreshAndAtItWithoutTheWatch) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "KIVOT_WATCH=off");
    Program five(door(5, watched));
    ASSERT_TRUE(five.waitCaller(kPrompt));
    ASSERT_TRUE(waitForRefresh(five));
    auto sent = Clock::now();
    // As a sender that writes elsewhere and renames into place.
    dir.write("SEM/NODE5.TMP", std::string(kMessage));
    ASSERT_EQ(std::rename(dir.file("SEM/NODE5.TMP").c_str(), dir.file("SEM/NODE5.RA").c_str()), 0);
    ASSERT_TRUE(five.waitCaller("Message from John Doe on node 3:"));
    expectArrival(watched, sent);
    EXPECT_EQ(passMessageAndLeave(five), 0);
    EXPECT_EQ(countOf(five.callerBytes(), "Hello at once"), 1);
    EXPECT_FALSE(dir.exists("SEM/NODE5.RA"));
    // Where the SysOp reads it once the door has given the terminal back: once, and only without.
    EXPECT_EQ(countOf(five.stderrBytes(), "kivot: no file watch (KIVOT_WATCH=off): the listing looks for changes"),
              watched ? 0 : 1)
        << five.stderrBytes();
  }
}

// Where the watch hears nothing of the other machines (KIVOT_WATCH=off stands in for them here),
// the network rules look at the files every second: a message and a logon arrive well before the
// refresh all the same, and the log says once which rules the door runs under.
TEST_F(DoorWatch, UnderNetworkRulesTheLookFindsWhatNoWatchHears) {
  RunOptions o = door(5, false);
  o.env["KIVOT_FS"] = "network";
  o.env["KIVOT_LOG"] = dir.file("kivot.log");
  setNode(2, "", 0, "", 0);
  Program five(o);
  ASSERT_TRUE(five.waitCaller(kPrompt));
  ASSERT_TRUE(waitForRefresh(five));
  auto sent = Clock::now();
  dir.write("SEM/NODE5.RA", std::string(kMessage));
  ASSERT_TRUE(five.waitCaller("Message from John Doe on node 3:"));
  expectArrival(true, sent);
  ASSERT_TRUE(five.waitCaller("Press (Enter) To Continue:"));
  five.sendCaller("\r");
  ASSERT_TRUE(five.waitUntil([&] { return countOf(five.caller().text(), "Press (Enter) To Continue:") == 2; }));
  five.sendCaller("\r");
  ASSERT_TRUE(five.waitUntil([&] { return five.caller().rowText(21) == kPrompt; }));
  ASSERT_TRUE(waitForRefresh(five));
  auto logon = Clock::now();
  setNode(2, "Ann Smith", 0, "Leiden", 1);
  ASSERT_TRUE(five.waitCaller("Ann Smith"));
  expectArrival(true, logon);
  five.sendCaller("\r");
  EXPECT_EQ(five.waitExit(), 0);
  const std::string logged = files::TextReader(dir.file("kivot.log")).bytes();
  EXPECT_EQ(countOf(logged, ": shared rules=network "), 1) << logged;
  EXPECT_NE(logged.find("(KIVOT_FS) leases=off look=1s"), std::string::npos) << logged;
}

// However a sender puts the message in place: written and closed, renamed into place, or linked
// in from a name of its own that it then removes.
TEST_F(DoorWatch, AMessageArrivesAtOnceHoweverItIsPutInPlace) {
  const std::string message(kMessage), file = dir.file("SEM/NODE5.RA"), temp = dir.file("SEM/NODE5.TMP");
  const struct {
    const char* how;
    std::function<void()> put;
  } ways[] = {
      {"written and closed", [&] { files::appendToFile(file, message); }},
      {"renamed",
       [&] {
         dir.write("SEM/NODE5.TMP", message);
         ASSERT_EQ(std::rename(temp.c_str(), file.c_str()), 0);
       }},
      {"linked",
       [&] {
         dir.write("SEM/NODE5.TMP", message);
         ASSERT_EQ(::link(temp.c_str(), file.c_str()), 0);
         ASSERT_EQ(::unlink(temp.c_str()), 0);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Program five(door(5, true));
    ASSERT_TRUE(five.waitCaller(kPrompt));
    ASSERT_TRUE(waitForRefresh(five));
    auto sent = Clock::now();
    way.put();
    ASSERT_TRUE(five.waitCaller("Message from John Doe on node 3:"));
    expectArrival(true, sent);
    ASSERT_TRUE(five.waitCaller("Press (Enter) To Continue:"));
    five.hangUpCaller();
    five.waitExit();
    std::filesystem::remove(dir.file("SEM/NODE5.RA.CLAIMED"));
  }
}

TEST_F(DoorWatch, ALogonIsDrawnAtOnceAndAtTheRefreshWithoutTheWatch) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "KIVOT_WATCH=off");
    setNode(2, "", 0, "", 0);
    Program three(door(3, watched));
    ASSERT_TRUE(three.waitCaller(kPrompt));
    ASSERT_TRUE(waitForRefresh(three));
    auto start = Clock::now();
    RunOptions set;
    set.argv = {KIVOT_BIN_KIVOTNODE, "set", "2", "--name", "Ann Smith", "--from", "Leiden"};
    set.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    set.console = false;
    Program node(set);
    ASSERT_EQ(node.waitExit(), 0);
    ASSERT_TRUE(three.waitCaller("Ann Smith"));
    expectArrival(watched, start);
    EXPECT_EQ(countOf(three.callerBytes(), "Who is on line"), 1);  // in place, not a new page
    three.sendCaller("\r");
    EXPECT_EQ(three.waitExit(), 0);
  }
}

// Whatever the listing waits for, a hang-up ends the wait: the caller's line closed, or the
// console's terminal closed in a local session, ends the call at once, not at the next refresh
// five seconds on (the hang-up itself takes the driver about a second).
TEST_F(DoorWatch, AHangUpEndsTheCallWellBeforeTheRefresh) {
  struct Case {
    const char* what;
    bool local;
  } cases[] = {{"the caller hangs up", false}, {"the console closes in a local session", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o = door(3, true);
    if (c.local) {
      o.caller = CallerLine::None;
      dir.write("NODE3/DOOR.SYS", door::test::doorSys("0", "3"));
    }
    Program three(o);
    // Just after a refresh: the page's first one for the local session, whose screen shows none.
    if (c.local)
      ASSERT_TRUE(three.waitConsole(kPrompt));
    else
      ASSERT_TRUE(three.waitCaller(kPrompt) && waitForRefresh(three));
    auto start = Clock::now();
    c.local ? three.hangUpConsole() : three.hangUpCaller();
    EXPECT_EQ(three.waitExit(), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.5);
  }
}

// The semaphore directory removed and made again, or renamed away and another made, while the
// door waits in the listing: the call goes on, the log says once that it went and once that it is
// back, and a message written there after its return arrives well before the refresh.
TEST_F(DoorWatch, ASemaphoreDirectoryThatComesBackIsWatchedAgain) {
  int round = 0;
  for (bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed away" : "removed");
    const std::string log = "kivot" + std::to_string(++round) + ".log";
    RunOptions o = door(5, true);
    o.env["KIVOT_LOG"] = dir.file(log);
    Program five(o);
    ASSERT_TRUE(five.waitCaller(kPrompt));
    if (renamed)
      std::filesystem::rename(dir.file("SEM"), dir.file("SEM.OLD"));
    else
      std::filesystem::remove_all(dir.file("SEM"));
    auto logged = [&](std::string_view what) { return dir.exists(log) && countOf(dir.read(log), what); };
    ASSERT_TRUE(five.waitUntil([&] { return logged("gone dir=" + dir.file("SEM") + "/") == 1; }));
    ASSERT_TRUE(waitForRefresh(five));
    auto sent = Clock::now();
    dir.mkdir("SEM");
    dir.write("SEM/NODE5.TMP", std::string(kMessage));
    ASSERT_EQ(std::rename(dir.file("SEM/NODE5.TMP").c_str(), dir.file("SEM/NODE5.RA").c_str()), 0);
    ASSERT_TRUE(five.waitCaller("Message from John Doe on node 3:"));
    expectArrival(true, sent);
    EXPECT_EQ(passMessageAndLeave(five), 0);
    EXPECT_EQ(logged("gone dir="), 1);
    EXPECT_EQ(logged("back dir=" + dir.file("SEM") + "/"), 1);
    EXPECT_EQ(logged("end how=returned status=0"), 1);
    std::filesystem::remove_all(dir.file("SEM.OLD"));
  }
}

// A BBS rewriting USERON.BBS record by record: the listing draws the first change at once and
// gathers the rest, one redraw in a tenth of a second at most.
TEST_F(DoorWatch, ABurstOfRecordWritesIsGathered) {
  Program three(door(3, true));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  ASSERT_TRUE(waitForRefresh(three));
  const int before = redraws(three);
  auto start = Clock::now();
  constexpr int kWrites = 200;
  for (int i = 1; i <= kWrites; ++i) setNode(2, "Writer " + std::to_string(i), 2400, "Here", 1);
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(three.waitCaller("Writer " + std::to_string(kWrites)));
  // One at once, one a tenth of a second while the burst lasts, the last one, and a five-second
  // refresh that may fall in between.
  EXPECT_LE(redraws(three) - before, 3 + static_cast<int>(took * 10)) << kWrites << " writes in " << took << " s";
  three.sendCaller("\r");
  EXPECT_EQ(three.waitExit(), 0);
}

// Chat scrolls the caller's screen: the page comes back as it was.
TEST_F(DoorWatch, AfterAChatThePageComesBack) {
  setNode(1, "Sam Sysop", 0, "Here", 1);
  Program three(door(3, true));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  ASSERT_TRUE(three.waitCaller("Sam Sysop"));
  std::vector<std::string> page;
  for (int r = 1; r <= 21; ++r) page.push_back(three.caller().rowText(r));
  three.sendConsole(keys::alt('c'));
  ASSERT_TRUE(three.waitCaller("SysOp breaking in for a chat:"));
  for (int i = 0; i < 30; ++i) three.sendConsole("Line " + std::to_string(i) + " of the SysOp's chat\r");
  three.sendConsole(keys::kEsc);
  ASSERT_TRUE(three.waitCaller("SysOp Chat Mode Ended."));
  ASSERT_TRUE(three.waitUntil([&] {
    for (int r = 1; r <= 21; ++r)
      if (three.caller().rowText(r) != page[static_cast<std::size_t>(r - 1)]) return false;
    return true;
  })) << three.caller().text();
  three.sendCaller("\r");
  EXPECT_EQ(three.waitExit(), 0);
}

}  // namespace
}  // namespace kivot::e2e
