// The door's log: the events of a whole call as the door writes them, the line a file holds, the
// link and file-type rules of its open, and many processes appending to one file at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "door/door_log.h"
#include "platform/keyboard/keyboard.h"
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

LineAddress address(LineAddress::Kind kind, int fd = -1, std::string text = "") {
  LineAddress line;
  line.kind = kind;
  line.inFd = line.outFd = fd;
  (kind == LineAddress::Kind::Tcp ? line.host : line.path) = std::move(text);
  return line;
}

// Keeps the events; the test reads them after the door has ended.
struct Recorded {
  std::vector<std::string> events;
};

class RecordingSink final : public LogSink {
 public:
  explicit RecordingSink(std::shared_ptr<Recorded> into) : into_(std::move(into)) {}
  void write(std::string_view event) override { into_->events.emplace_back(event); }

 private:
  std::shared_ptr<Recorded> into_;
};

class DoorLogTest : public DoorTest {
 protected:
  DoorLogTest() {
    logSink = [this] { return std::make_unique<RecordingSink>(recorded); };
  }
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
};

TEST_F(DoorLogTest, ACallFromStartToEnd) {
  setNode(3, user("John Doe"));
  // The caller writes to his own node, reads it at the next refresh, and leaves.
  callerTypesAt(1000, "S3\rHello\r\rY\r");
  callerTypesAt(8000, "\r\r");
  callerTypesAt(12000, "\r");
  EXPECT_EQ(run(), 0);
  // The rules of the shared directories once, after the start; the file system's name is the one
  // the test's temporary directory is on.
  ASSERT_GE(recorded->events.size(), 2u);
  EXPECT_TRUE(recorded->events[1].starts_with("node 3 \"John Doe\": shared rules=local semaphore="))
      << recorded->events[1];
  EXPECT_TRUE(recorded->events[1].ends_with(" leases=on")) << recorded->events[1];
  recorded->events.erase(recorded->events.begin() + 1);
  const std::vector<std::string> expected = {
      "node 3 \"John Doe\": start drop=" + upper(dir.file("DOOR.SYS")) + " line=/dev/ttyS0 charset=cp437",
      "node 3 \"John Doe\": sent to=3 lines=1",
      "node 3 \"John Doe\": received from John Doe on node 3 lines=1",
      "node 3 \"John Doe\": end how=returned status=0",
  };
  EXPECT_EQ(recorded->events, expected);
}

// Every message shown is logged once it is over, whatever another program put into its sender's
// name: a line end (which cuts the header in two), a vertical tab, an escape sequence, each shown
// for what it is; a header without its node still counts. The typed lines are counted.
TEST_F(DoorLogTest, EveryMessageShownIsLoggedWhateverItsSendersNameHolds) {
  setNode(3, user("John Doe"));
  dir.mkdir("SEM");
  dir.write("SEM/NODE3.RA", "\x0b]497 Ann\rSmith \x0b]496 1:\r\nHello\r\nthere\r\n\r\n\x0b]258\x01\r\n"
                            "\x0b]497 Bob\x0bJones \x0b]496 2:\r\nHi\r\n\r\n\x0b]258\x01\r\n"
                            "\x0b]497 Cy\x1b[2J \x0b]496 4:\r\n\r\n\x0b]258\x01\r\n"
                            "\x0b]497 Dee\r\nno node here\r\n\r\n\x0b]258\x01\r\n"
                            "\x0b]497 E\rF\rG \x0b]496 5:\r\nx\r\n\r\n\x0b]258\x01\r\n");
  callerTypesAt(6000, "\r\r\r\r\r\r");  // after the first refresh: each stop, then the last
  callerTypesAt(12000, "\r");
  EXPECT_EQ(run(), 0);
  std::vector<std::string> received;
  for (const std::string& e : recorded->events)
    if (e.find(": received ") != std::string::npos) received.push_back(e.substr(e.find("received ")));
  const std::vector<std::string> expected = {
      "received from Ann^MSmith on node 1 lines=2", "received from Bob^KJones on node 2 lines=1",
      "received from Cy^[[2J on node 4 lines=0",    "received from Dee on node - lines=1",
      "received from E^MF^MG on node 5 lines=1",
  };
  EXPECT_EQ(received, expected);
}

TEST_F(DoorLogTest, AHangUpEnds) {
  at(1500, [this] { fake.comm.lost = true; });
  EXPECT_EQ(run(), 0);
  ASSERT_FALSE(recorded->events.empty());
  EXPECT_EQ(recorded->events.back(), "node 3 \"John Doe\": end how=hung-up status=0");
}

TEST_F(DoorLogTest, AnErrorReportIsLoggedWithItsCodeAndCheckpoint) {
  dir.write("HEADER.ANS", "");  // error 62 at checkpoint 30
  at(1000, [this] { fake.comm.lost = true; });
  EXPECT_EQ(run(), kExitFailure);
  ASSERT_EQ(recorded->events.size(), 3u);
  EXPECT_TRUE(recorded->events[1].starts_with("node 3 \"John Doe\": error code=62 checkpoint=30 "))
      << recorded->events[1];
  EXPECT_EQ(recorded->events[2], "node 3 \"John Doe\": end how=error-report status=1");
}

TEST_F(DoorLogTest, ASignalEnds) {
  at(1000, [this] { fake.waiter.endSignal = SIGTERM; });
  EXPECT_EQ(run(), 128 + SIGTERM);
  ASSERT_FALSE(recorded->events.empty());
  EXPECT_EQ(recorded->events.back(), "node 3 \"John Doe\": end how=signal-15 status=143");
}

TEST_F(DoorLogTest, TheSysopsKeysAndTheTimeLimitEnd) {
  // How each end is told, the call run again for each.
  // On a line the BBS keeps the door hangs nobody up: Alt-H says the SysOp asked for it.
  struct Case {
    std::function<void()> act;
    bool bbsKeepsTheLine;
    std::string how;
    int status;
  };
  const Case cases[] = {
      {[this] { fake.keys().pressAlt(scan::kAltX); }, false, "sysop-ended", 0},
      {[this] { fake.keys().pressAlt(scan::kAltH); }, false, "sysop-hung-up", 0},
      {[this] { fake.keys().pressAlt(scan::kAltH); }, true, "sysop-asked-hang-up", kExitHangUpAsked},
      {[this] { dir.write("DOOR.SYS", doorSys("1", "3", "JOHN DOE", "GR", "0")); }, false, "time-up", 0},
      {[this] { dir.write("DOOR.SYS", doorSys("1", "3", "JOHN DOE", "GR", "0")); }, true, "time-up", kExitHangUpAsked},
      // A BBS's SIGHUP is its word that the caller hung up.
      {[this] { fake.waiter.endSignal = SIGHUP; }, true, "hung-up", 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    recorded->events.clear();
    dir.write("DOOR.SYS", doorSys("1", "3"));
    fake.comm.hangsUp = !c.bbsKeepsTheLine;
    if (c.how == "time-up")
      c.act();
    else
      at(1500, c.act);
    EXPECT_EQ(run(), c.status) << c.how;
    ASSERT_FALSE(recorded->events.empty()) << c.how;
    EXPECT_EQ(recorded->events.back(), "node 3 \"John Doe\": end how=" + c.how + " status=" + std::to_string(c.status));
  }
}

// Those who watch the node, as the door tells them of the call: what they heard, in order.
class RecordingFeed final : public SpyFeed {
 public:
  void charsetDecided(std::string_view charset) override { heard.push_back("charset " + std::string(charset)); }
  void timeLeft(std::int64_t ms) override { heard.push_back("time " + std::to_string((ms + 30000) / 60000) + " min"); }
  void callerTyped() override { heard.emplace_back("typed"); }
  void callEnding(std::string_view how) override { heard.push_back("ending " + std::string(how)); }
  void setEventNote(std::function<void(const SpyEvent&)> n) override { note = std::move(n); }
  std::vector<std::string> heard;
  std::function<void(const SpyEvent&)> note;
};

// Every SysOp action is a line of the log, at the keyboard or through the node's socket; those who
// watch hear of the call's charset, of each move of its end and of each key the caller types.
TEST_F(DoorLogTest, TheSysopsActionsAndWhoWatched) {
  RecordingFeed feed;
  spy = &feed;
  dir.write("DOOR.SYS", doorSys("1", "3", "JOHN DOE", "GR", "30"));
  at(1000, [&] { feed.note({SpyEvent::Kind::Attached, "ann", ""}); });
  at(1500, [this] { fake.keys().pressAlt(scan::kAltEquals); });
  at(2000, [this] { fake.keys().pressAlt(scan::kAltMinus); });
  at(2500, [this] { fake.keys().pressAlt(scan::kAltMinus); });
  at(3000, [this] { fake.keys().pressAlt(scan::kAltC); });
  at(4000, [this] { fake.keys().type("\x1b"); });
  at(5000, [this] { fake.keys().pressAlt(scan::kAltJ); });
  callerTypesAt(6000, "xy");
  at(7000, [&] { feed.note({SpyEvent::Kind::Detached, "ann", ""}); });
  at(7500, [&] {
    feed.note({SpyEvent::Kind::Asked, "bob", "hang-up"});
    fake.keys().pressAlt(scan::kAltH);
  });
  EXPECT_EQ(run(), 0);
  const std::string who = "node 3 \"John Doe\": ";
  // Behind the start and the shared directories' rules.
  ASSERT_GE(recorded->events.size(), 2u);
  std::vector<std::string> sysop(recorded->events.begin() + 2, recorded->events.end());
  EXPECT_EQ(sysop, (std::vector<std::string>{
                       who + "attach by=ann",
                       who + "time given=1 left=31",
                       who + "time taken=1 left=30",
                       who + "time taken=1 left=29",
                       who + "chat start",
                       who + "chat end",
                       who + "shell start",
                       who + "shell end",
                       who + "detach by=ann",
                       who + "asked by=bob hang-up",
                       who + "sysop hang-up",
                       who + "end how=sysop-hung-up status=0",
                   }));
  EXPECT_EQ(feed.heard, (std::vector<std::string>{"charset cp437", "time 30 min", "time 31 min", "time 30 min",
                                                  "time 29 min", "typed", "typed", "ending sysop-hung-up"}));
  EXPECT_FALSE(feed.note) << "the log's note is taken back when the call's state goes";
}

// A listing without its file watch says so once, in the log and to the SysOp, however many
// refreshes it makes; with its watch it says nothing of it.
TEST_F(DoorLogTest, ADoorWithoutItsFileWatchSaysSoOnce) {
  struct Case {
    bool off, available;
    std::string why;  // empty: it has its watch
  };
  const Case cases[] = {{true, true, "KIVOT_WATCH=off"}, {false, false, "the fake watch is off"}, {false, true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    recorded->events.clear();
    fake.console.lastingNotes.clear();
    watchFiles = !c.off;
    fake.watch.available = c.available;
    callerTypesAt(12000, "\r");
    EXPECT_EQ(run(), 0);
    auto count = [](const std::vector<std::string>& lines, std::string_view start) {
      return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    };
    const long expected = c.why.empty() ? 0 : 1;
    EXPECT_EQ(count(recorded->events, "node 3 \"John Doe\": unwatched " + c.why), expected);
    const std::string note =
        c.why.empty() ? "kivot: no file watch"
                      : "kivot: no file watch (" + c.why + "): the listing looks for changes every five seconds";
    EXPECT_EQ(count(fake.console.lastingNotes, note), expected);
  }
}

TEST_F(DoorLogTest, ADoorThatCannotStartSaysWhy) {
  EXPECT_EQ(run("NOSUCH.SYS"), 1);
  ASSERT_EQ(recorded->events.size(), 1u);
  EXPECT_EQ(recorded->events[0], "node - \"\": refused " + upper(dir.file("NOSUCH.SYS")) +
                                     " not found or BBS type not recognized (There is no such file.) status=1");
}

TEST(DoorLogText, NamesAndTextsStayOnOneLine) {
  auto recorded = std::make_shared<Recorded>();
  DoorLog log(std::make_unique<RecordingSink>(recorded));
  // A CP437 name with a control code, a quote and an accented letter; a path with a line end.
  log.setCaller(4, std::string("Ann\x1b[2J \"Mac\" \x84"));
  log.start("/bbs/node4/door32.sys\nforged", address(LineAddress::Kind::Telnet, 5), "auto:utf-8");
  log.setCaller(std::nullopt, "");
  log.sent(7, 21);
  ASSERT_EQ(recorded->events.size(), 2u);
  EXPECT_EQ(
      recorded->events[0],
      "node 4 \"Ann [2J 'Mac' \xC3\xA4\": start drop=/bbs/node4/door32.sys forged line=telnet:5 charset=auto:utf-8");
  EXPECT_EQ(recorded->events[1], "node - \"\": sent to=7 lines=21");
}

TEST(DoorLogText, LineDescriptions) {
  using K = LineAddress::Kind;
  EXPECT_EQ(lineDescription({}), "local");
  EXPECT_EQ(lineDescription(address(K::Device, -1, "/dev/ttyUSB0")), "/dev/ttyUSB0");
  EXPECT_EQ(lineDescription(address(K::Handle, 3)), "fd:3");
  EXPECT_EQ(lineDescription(address(K::Stdio, 0)), "stdio");
  LineAddress tcp = address(K::Tcp, -1, "127.0.0.1");
  tcp.tcpPort = 41415;
  EXPECT_EQ(lineDescription(tcp), "tcp:127.0.0.1:41415");
}

TEST(DoorLogFile, ALineHasTimeProgramPidAndEvent) {
  std::string line = fileLogLine(1767225600, 4711, "node 1 \"A\": start");
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} kivot\[4711\] node 1 "A": start\n)")))
      << line;
}

// A system log nobody listens to (no /dev/log, as in a container) is said once, as a log file
// that cannot be written is; the call goes on.
TEST(DoorLogSyslog, AnUnreachableSystemLogIsToldOnce) {
  kivot::testing::TempDir dir;
  std::string note;
  DoorLog log(syslogSink(dir.file("no-log")));
  log.setFailureNote([&](const std::string& n) { note += n + "\n"; });
  log.sent(1, 1);
  log.sent(2, 1);
  EXPECT_EQ(note, "kivot: the log could not be written: the system log " + dir.file("no-log") +
                      " cannot be reached (No such file or directory)\n");
}

TEST(DoorLogFile, NeverThroughALinkNorIntoAnythingButAFile) {
  kivot::testing::TempDir dir;
  dir.write("real.log", "");
  ASSERT_EQ(::symlink(dir.file("real.log").c_str(), dir.file("link.log").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.log").c_str(), 0600), 0);
  for (const char* name : {"link.log", "fifo.log"}) {
    std::string note;
    DoorLog log(fileLogSink(dir.file(name)));
    log.setFailureNote([&](const std::string& n) { note += n + "\n"; });
    log.sent(1, 1);  // a FIFO without a reader would block here; it must not
    log.sent(2, 1);
    EXPECT_NE(note.find(dir.file(name)), std::string::npos) << name;
    EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << "told once: " << name;
  }
  EXPECT_EQ(dir.read("real.log"), "");
}

TEST(DoorLogFile, ALogMovedAwayIsCreatedAgain) {
  kivot::testing::TempDir dir;
  DoorLog log(fileLogSink(dir.file("kivot.log"), [] { return std::time_t{0}; }));
  log.sent(1, 1);
  ASSERT_EQ(::rename(dir.file("kivot.log").c_str(), dir.file("kivot.log.1").c_str()), 0);
  log.sent(2, 1);
  EXPECT_NE(dir.read("kivot.log.1").find("sent to=1"), std::string::npos);
  EXPECT_NE(dir.read("kivot.log").find("sent to=2"), std::string::npos);
  EXPECT_EQ(dir.read("kivot.log").find("sent to=1"), std::string::npos);
}

// Many nodes' doors append to one log at once: every line arrives whole, and none is lost.
TEST(DoorLogFile, ManyProcessesAppendWholeLines) {
  kivot::testing::TempDir dir;
  constexpr int kWriters = 12, kLines = 300;
  const std::string path = dir.file("kivot.log");
  std::vector<pid_t> children;
  for (int w = 1; w <= kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DoorLog log(fileLogSink(path));
      // Long names, so that lines are far apart from being one byte.
      log.setCaller(w, std::string(35, static_cast<char>('A' + w)));
      for (int i = 0; i < kLines; ++i) log.sent(i, static_cast<std::size_t>(w));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::regex whole(R"(\S+ kivot\[\d+\] node (\d+) "([A-Z])\2{34}": sent to=(\d+) lines=\1)");
  std::map<int, std::vector<bool>> seen;
  std::istringstream in(dir.read("kivot.log"));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << "torn or mixed line: " << line;
    int writer = std::stoi(m[1]);
    int i = std::stoi(m[3]);
    auto& lines = seen[writer];
    lines.resize(kLines);
    EXPECT_FALSE(lines[static_cast<std::size_t>(i)]) << line;
    lines[static_cast<std::size_t>(i)] = true;
    ++count;
  }
  EXPECT_EQ(count, kWriters * kLines);
}

}  // namespace
}  // namespace kivot::door::test
