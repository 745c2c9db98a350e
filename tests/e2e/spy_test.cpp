// kivotspy end to end: a headless door on a socket with a scripted caller, and kivotspy on a
// pseudo-terminal of its own as the SysOp's terminal. What the SysOp sees and may do there is what
// a console the door was started on shows and allows; the caller never notices.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/platform.h"
#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
const std::string kDetach = "\x1d";  // Ctrl-]

bool waitBoth(Program& a, Program& b, const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    a.pump(5);
    b.pump(5);
  }
  return true;
}

bool hasText(const std::string& bytes, std::string_view text) { return bytes.find(text) != std::string::npos; }

class Spy : public ::testing::Test, public DoorBbs {
 protected:
  Spy() {
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);  // someone to send a message to
    storeConfig();
  }

  RunOptions headlessDoor(int node, const std::string& name = "JOHN DOE") {
    RunOptions o = door(node, name);
    o.console = false;
    o.env["KIVOT_RUN"] = runDir;
    return o;
  }
  RunOptions spy(std::vector<std::string> args = {}, bool console = true) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTSPY};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env["KIVOT_RUN"] = runDir;
    o.console = console;
    return o;
  }
  std::string socketOf(int node) const { return runDir + "/node" + std::to_string(node) + ".sock"; }

  // Attaches a kivotspy to the door and waits for the door's whole screen on it: `shown` and the
  // status bar.
  std::unique_ptr<Program> attach(Program& door, int node, std::string_view shown = kPrompt) {
    auto s = std::make_unique<Program>(spy({std::to_string(node)}));
    EXPECT_TRUE(waitBoth(door, *s, [&] { return s->console().contains(shown) && s->console().contains("John Doe"); }))
        << s->console().text() << s->stderrBytes();
    return s;
  }

  // After a detach the call went on unnoticed: the caller starts a message, a new attach shows
  // that screen, and the SysOp's Alt-X ends the door as ever.
  void expectWatchableAgain(Program& door) {
    ASSERT_TRUE(startMessageTo(door, 5));
    auto again = attach(door, 3, "Enter A Blank Line When Done.");
    again->sendConsole(keys::alt('x'));
    EXPECT_EQ(door.waitExit(), 0);
  }

  TempDir runs;
  std::string runDir = runs.file("run");
};

// The screen kivotspy shows is the one a door started on a console shows: the listing, the
// status bar, the cursor.
TEST_F(Spy, AnAttachedTerminalShowsWhatAConsoleShows) {
  Program onConsole(door(3));
  ASSERT_TRUE(onConsole.waitConsole(kPrompt));
  ASSERT_TRUE(onConsole.waitConsole("John Doe"));
  std::vector<std::string> consoleRows;
  for (int row = 1; row <= 25; ++row) consoleRows.push_back(onConsole.console().rowText(row));
  const int cursorRow = onConsole.console().cursorRow(), cursorCol = onConsole.console().cursorCol();
  const int statusColour = onConsole.console().cell(25, 2).attribute;
  onConsole.sendCaller("\r");
  ASSERT_EQ(onConsole.waitExit(), 0);

  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto s = attach(d, 3);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(s->console().rowText(row), consoleRows[static_cast<std::size_t>(row - 1)]) << row;
  EXPECT_EQ(s->console().cursorRow(), cursorRow);
  EXPECT_EQ(s->console().cursorCol(), cursorCol);
  EXPECT_EQ(s->console().cell(25, 2).attribute, statusColour);
  EXPECT_TRUE(s->console().altScreen());
  EXPECT_FALSE(d.caller().contains("John Doe ")) << "the status bar never reaches the caller";

  d.sendCaller("\r");
  EXPECT_EQ(d.waitExit(), 0);
  ASSERT_TRUE(waitBoth(d, *s, [&] { return !s->running(); }));
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_TRUE(hasText(s->stderrBytes(), "the call on node 3 has ended")) << s->stderrBytes();
  EXPECT_FALSE(s->consoleInRawMode());
  EXPECT_FALSE(std::filesystem::exists(socketOf(3)));
}

TEST_F(Spy, TheSysopKeysWorkOnTheAttachedTerminal) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto s = attach(d, 3);

  // Alt-equals gives the caller a minute, on the status bar of the attached terminal.
  const std::string before = s->console().rowText(25);
  s->sendConsole(keys::alt('='));
  ASSERT_TRUE(waitBoth(d, *s, [&] { return s->console().rowText(25) != before; })) << before;
  EXPECT_NE(s->console().rowText(25).find("min."), std::string::npos);

  // Alt-C: chat both ways.
  s->sendConsole(keys::alt('c'));
  ASSERT_TRUE(waitBoth(*s, d, [&] { return d.caller().contains("SysOp breaking in for a chat:"); }));
  ASSERT_TRUE(waitBoth(d, *s, [&] { return s->console().contains("ESC to End Chat Mode"); }));
  s->sendConsole("hello caller");
  ASSERT_TRUE(waitBoth(*s, d, [&] { return d.caller().contains("hello caller"); }));
  d.sendCaller("hello sysop");
  ASSERT_TRUE(waitBoth(d, *s, [&] { return s->console().contains("hello sysop"); }));
  s->sendConsole(keys::kEsc);
  ASSERT_TRUE(waitBoth(*s, d, [&] { return d.caller().contains("SysOp Chat Mode Ended."); }));

  // Alt-H ends the call as from a console; the line is a handle the BBS passed (fd:), so the
  // door leaves the hang-up to the BBS and says so by its exit status.
  s->sendConsole(keys::alt('h'));
  EXPECT_EQ(d.waitExit(), kExitHangUpAsked);
  EXPECT_TRUE(hasText(d.stderrBytes(), " Hanging Up...")) << d.stderrBytes();
  ASSERT_TRUE(waitBoth(d, *s, [&] { return !s->running(); }));
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_FALSE(s->consoleInRawMode());
  EXPECT_FALSE(std::filesystem::exists(socketOf(3)));
}

// Alt-J: the shell runs on the attached terminal, with job control of its own there, while the
// caller waits; the screen comes back after it.
TEST_F(Spy, TheShellRunsOnTheAttachedTerminal) {
  dir.write(
      "shell",
      "#!/bin/sh\necho \"in the shell on $(tty)\"\nread answer\necho \"$answer\" > \"$(dirname \"$0\")/answer\"\n");
  ASSERT_EQ(chmod(dir.file("shell").c_str(), 0755), 0);
  RunOptions o = headlessDoor(3);
  o.env["COMSPEC"] = dir.file("shell");
  Program d(o);
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto s = attach(d, 3);
  s->sendConsole(keys::alt('j'));
  ASSERT_TRUE(waitBoth(*s, d, [&] { return d.caller().contains("The SysOp has shelled to DOS..."); }));
  ASSERT_TRUE(waitBoth(d, *s, [&] { return s->console().contains("in the shell on /dev/pts/"); }))
      << s->console().text();
  s->sendConsole("typed in the shell\r");
  ASSERT_TRUE(waitBoth(*s, d, [&] { return d.caller().contains("The SysOp has Returned from DOS"); }));
  ASSERT_TRUE(waitBoth(d, *s, [&] { return s->console().contains("John Doe") && s->console().altScreen(); }));
  EXPECT_EQ(dir.read("answer"), "typed in the shell\n");
  s->sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

// Ctrl-] lets the call go on headless; attaching again shows the screen as it is by then. The
// caller saw nothing of either.
TEST_F(Spy, DetachLeavesTheCallRunningAndAReattachShowsTheCurrentScreen) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  const std::string callerScreen = d.caller().text();
  {
    auto s = attach(d, 3);
    s->sendConsole(kDetach);
    ASSERT_TRUE(waitBoth(d, *s, [&] { return !s->running(); }));
    EXPECT_EQ(s->waitExit(), 0);
    EXPECT_TRUE(hasText(s->stderrBytes(), "detached from node 3")) << s->stderrBytes();
    EXPECT_FALSE(s->consoleInRawMode());
    EXPECT_FALSE(s->console().altScreen());
  }
  EXPECT_TRUE(d.running());
  EXPECT_EQ(d.caller().text(), callerScreen);

  expectWatchableAgain(d);
}

// The SysOp's terminal goes away (the SSH session dies): the call goes on headless, and the node
// can be watched again.
TEST_F(Spy, ATerminalThatGoesAwayDetaches) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  {
    auto s = attach(d, 3);
    s->hangUpConsole();
    ASSERT_TRUE(waitBoth(d, *s, [&] { return !s->running(); }));
  }
  expectWatchableAgain(d);
}

// The SysOp's window grows to the whole screen: the door draws for the new size.
TEST_F(Spy, AResizeOfTheSysopsWindowIsDrawnFor) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  RunOptions o = spy({"3"});
  o.rows = 24;
  Program s(o);
  ASSERT_TRUE(waitBoth(d, s, [&] { return s.console().contains(kPrompt); }));
  EXPECT_FALSE(s.console().contains("John Doe")) << "row 25 does not fit";
  s.resizeConsole(25, 80);
  ASSERT_TRUE(waitBoth(d, s, [&] { return s.console().contains("John Doe"); })) << s.console().text();
  s.sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

// What the caller types is never a SysOp key, watched or not.
TEST_F(Spy, TheCallersAltSequencesDoNothing) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto s = attach(d, 3);
  for (char key : {'h', 'x', 'r', 'c', 'j'}) d.sendCaller(keys::alt(key));
  ASSERT_TRUE(startMessageTo(d, 5));
  ASSERT_TRUE(waitBoth(d, *s, [&] { return s->console().contains("Enter A Blank Line When Done."); }));
  EXPECT_TRUE(d.running());
  EXPECT_FALSE(s->console().contains("Chat Mode"));
  EXPECT_FALSE(d.callerLineClosed());
  s->sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

// One SysOp at a time: a second is told who watches; the listing says it too.
TEST_F(Spy, ASecondSysopIsToldWhoWatches) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto first = attach(d, 3);
  Program second(spy({"3"}));
  ASSERT_TRUE(waitBoth(d, second, [&] { return !second.running(); }));
  EXPECT_EQ(second.waitExit(), 1);
  // The name is the one the kernel gives for the first SysOp, not one a kivotspy could claim.
  EXPECT_TRUE(hasText(second.stderrBytes(), "node 3 is watched by " + std::string(getpwuid(geteuid())->pw_name) + "\n"))
      << second.stderrBytes();

  Program list(spy({}, false));
  ASSERT_TRUE(waitBoth(d, list, [&] { return !list.running(); }));
  EXPECT_EQ(list.waitExit(), 0);
  const std::string out = list.stdoutBytes();
  EXPECT_TRUE(hasText(out, "Node  Caller")) << out;
  const std::string row = out.substr(out.find('\n') + 1);
  EXPECT_EQ(row.substr(0, 6), "   3  ") << out;
  EXPECT_TRUE(hasText(row, "John Doe")) << out;
  EXPECT_TRUE(hasText(row, "handle")) << out;
  EXPECT_TRUE(hasText(row, "cp437")) << out;
  EXPECT_TRUE(first->running());
  first->sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

// A door started on a console of its own is listed so, and nobody attaches to it.
TEST_F(Spy, ADoorWithItsOwnConsoleIsNotTakenOver) {
  RunOptions o = door(3);
  o.env["KIVOT_RUN"] = runDir;
  Program d(o);
  ASSERT_TRUE(d.waitConsole(kPrompt));
  Program list(spy({}, false));
  ASSERT_TRUE(waitBoth(d, list, [&] { return !list.running(); }));
  EXPECT_TRUE(hasText(list.stdoutBytes(), " console\n")) << list.stdoutBytes();
  Program s(spy({"3"}));
  ASSERT_TRUE(waitBoth(d, s, [&] { return !s.running(); }));
  EXPECT_EQ(s.waitExit(), 1);
  EXPECT_TRUE(hasText(s.stderrBytes(), "node 3 has its own console")) << s.stderrBytes();
  d.sendCaller("\r");
  EXPECT_EQ(d.waitExit(), 0);
}

TEST_F(Spy, TheListingWithoutDoors) {
  Program list(spy({}, false));
  EXPECT_EQ(list.waitExit(), 0);
  EXPECT_EQ(list.stdoutBytes(), "no door is running\n");
  for (std::vector<std::string> wrong : {std::vector<std::string>{"0"}, {"256"}, {"x"}, {"1", "2"}}) {
    Program p(spy(wrong, false));
    EXPECT_EQ(p.waitExit(), 2) << wrong[0];
  }
  Program none(spy({"7"}));
  EXPECT_EQ(none.waitExit(), 1);
  EXPECT_TRUE(hasText(none.stderrBytes(), "no door is running on node 7")) << none.stderrBytes();
}

// A peer that says nothing or garbage is dropped; the call goes on and a real SysOp still gets in.
TEST_F(Spy, APeerSayingGarbageOrNothingNeverHoldsTheCall) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto connectRaw = [&] {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, socketOf(3).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  };
  int silent[6];
  for (int& fd : silent) fd = connectRaw();  // more than the door keeps waiting
  int garbage = connectRaw();
  ASSERT_EQ(send(garbage, "A\xff\xfe no end", 10, 0), 10);
  ASSERT_TRUE(startMessageTo(d, 5));  // the caller is served meanwhile
  char buf[64];
  EXPECT_TRUE(d.waitUntil([&] { return recv(garbage, buf, sizeof buf, MSG_DONTWAIT) == 0; }));
  auto s = attach(d, 3, "Enter A Blank Line When Done.");
  for (int fd : silent) close(fd);
  close(garbage);
  s->sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

// A run directory that is a link, or that others may write to, is not used: the door says so and
// the call runs unwatched; kivotspy refuses it too.
TEST_F(Spy, AnUntrustedRunDirectoryIsRefused) {
  TempDir elsewhere;
  ASSERT_EQ(symlink(elsewhere.path().c_str(), runDir.c_str()), 0);
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a symbolic link", [] {}},
      {"written by other users",
       [&] {
         std::filesystem::remove(runDir);
         std::filesystem::create_directory(runDir);
         chmod(runDir.c_str(), 0777);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    Program d(headlessDoor(3));
    ASSERT_TRUE(d.waitCaller(kPrompt));
    EXPECT_TRUE(hasText(d.stderrBytes(), "node 3 cannot be watched: " + runDir)) << d.stderrBytes();
    EXPECT_TRUE(hasText(d.stderrBytes(), c.what)) << d.stderrBytes();
    Program s(spy({"3"}));
    EXPECT_EQ(s.waitExit(), 1);
    EXPECT_TRUE(hasText(s.stderrBytes(), c.what)) << s.stderrBytes();
    d.sendCaller("\r");
    EXPECT_EQ(d.waitExit(), 0);
  }
}

// A door killed outright leaves its socket; the next door on the node takes its place. Two doors
// at once on one node: the second runs unwatched and says why.
TEST_F(Spy, ASocketLeftByAKilledDoorIsReplaced) {
  {
    Program killed(headlessDoor(3));
    ASSERT_TRUE(killed.waitCaller(kPrompt));
    kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.waitExit(), 128 + SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(socketOf(3)));
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  EXPECT_EQ(d.stderrBytes(), "");
  Program twin(headlessDoor(3));
  ASSERT_TRUE(twin.waitCaller(kPrompt));
  EXPECT_TRUE(hasText(twin.stderrBytes(), "another door is running on node 3")) << twin.stderrBytes();
  auto s = attach(d, 3);
  s->sendConsole(kDetach);
  ASSERT_TRUE(waitBoth(d, *s, [&] { return !s->running(); }));
  twin.sendCaller("\r");
  EXPECT_EQ(twin.waitExit(), 0);
  EXPECT_TRUE(std::filesystem::exists(socketOf(3))) << "the twin leaves the first door's socket alone";
  kill(d.pid(), SIGTERM);
  EXPECT_EQ(d.waitExit(), 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(socketOf(3)));
}

// The socket goes on every way out of the door, and kivotspy's terminal is put back on its own.
TEST_F(Spy, TheSocketGoesOnEveryWayOut) {
  struct Case {
    const char* what;
    std::function<void(Program&)> end;
    int status;
  } cases[] = {
      {"the caller hangs up", [](Program& d) { d.hangUpCaller(); }, 0},
      {"SIGHUP", [](Program& d) { kill(d.pid(), SIGHUP); }, 128 + SIGHUP},
      {"SIGINT", [](Program& d) { kill(d.pid(), SIGINT); }, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program d(headlessDoor(3));
    ASSERT_TRUE(d.waitCaller(kPrompt));
    ASSERT_TRUE(std::filesystem::exists(socketOf(3)));
    c.end(d);
    EXPECT_EQ(d.waitExit(), c.status);
    EXPECT_FALSE(std::filesystem::exists(socketOf(3)));
  }
  // The error report (an empty HEADER.ANS), which a headless door does not wait on.
  dir.write("HEADER.ANS", "");
  Program reported(headlessDoor(3));
  EXPECT_EQ(reported.waitExit(), 1);
  EXPECT_TRUE(hasText(reported.stderrBytes(), "Error 62")) << reported.stderrBytes();
  EXPECT_FALSE(std::filesystem::exists(socketOf(3)));
}

TEST_F(Spy, ASignalToKivotspyPutsItsTerminalBackAndTheCallGoesOn) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto s = attach(d, 3);
  kill(s->pid(), SIGTERM);
  ASSERT_TRUE(waitBoth(d, *s, [&] { return !s->running(); }));
  EXPECT_EQ(s->waitExit(), 128 + SIGTERM);
  EXPECT_FALSE(s->consoleInRawMode());
  EXPECT_FALSE(s->console().altScreen());
  EXPECT_TRUE(d.running());
  auto again = attach(d, 3);
  again->sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

// Another user may not watch: the socket is the door's user's alone, and where it is opened up
// after all, the door itself refuses whoever the kernel says is not its user.
TEST_F(Spy, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run kivotspy as nobody";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  auto asNobody = [&] {
    RunOptions o = spy({"3"});
    o.argv.insert(o.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return o;
  };
  {
    Program s(asNobody());
    EXPECT_EQ(s.waitExit(), 1);
    EXPECT_TRUE(hasText(s.stderrBytes(), "you may not watch node 3")) << s.stderrBytes();
  }
  ASSERT_EQ(chmod(runDir.c_str(), 0711), 0);
  ASSERT_EQ(chmod(socketOf(3).c_str(), 0666), 0);
  {
    Program s(asNobody());
    ASSERT_TRUE(waitBoth(d, s, [&] { return !s.running(); }));
    EXPECT_EQ(s.waitExit(), 1);
    EXPECT_TRUE(hasText(s.stderrBytes(), "node 3: you may not watch node 3")) << s.stderrBytes();
  }
  EXPECT_TRUE(d.running());
  d.sendCaller("\r");
  EXPECT_EQ(d.waitExit(), 0);
}

// KIVOT_SPY_GROUP lets that group's members in, and nobody else.
TEST_F(Spy, TheSpyGroupMayWatch) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run kivotspy as nobody";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  RunOptions o = headlessDoor(3);
  o.env["KIVOT_SPY_GROUP"] = "65534";
  Program d(o);
  ASSERT_TRUE(d.waitCaller(kPrompt));
  EXPECT_EQ(d.stderrBytes(), "");
  struct stat st {};
  ASSERT_EQ(stat(runDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0710u);
  EXPECT_EQ(st.st_gid, 65534u);
  auto asNobody = [&](const char* group, std::vector<std::string> args) {
    RunOptions r = spy(std::move(args));
    r.argv.insert(r.argv.begin(),
                  {"/usr/bin/setpriv", "--reuid=65534", std::string("--regid=") + group, "--clear-groups"});
    return r;
  };
  {
    Program outsider(asNobody("65533", {"3"}));
    EXPECT_EQ(outsider.waitExit(), 1);
    EXPECT_TRUE(hasText(outsider.stderrBytes(), "you may not watch node 3")) << outsider.stderrBytes();
  }
  Program member(asNobody("65534", {"3"}));
  ASSERT_TRUE(waitBoth(d, member, [&] { return member.console().contains(kPrompt); })) << member.stderrBytes();
  member.sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
}

}  // namespace
}  // namespace kivot::e2e
