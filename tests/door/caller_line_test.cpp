// Which line carries the caller, chosen once at start-up: KIVOT_LINE, then the drop file's own
// line (DOOR32.SYS), then KIVOT_COM<n>, then the port's serial device; and the start settings
// that are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "door/caller_line.h"
#include "door/door.h"
#include "door/start_settings.h"
#include "tests/files/files_test_support.h"
#include "tests/support/door_sys.h"

namespace kivot::door {
namespace {

using Kind = LineAddress::Kind;

// An environment of exactly these variables.
class Environment {
 public:
  Environment() = default;
  explicit Environment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  Environment(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}
  EnvironmentLookup lookup() const {
    return [this](const char* name) -> const char* {
      auto it = values_.find(name);
      return it == values_.end() ? nullptr : it->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> values_;
};

// A socket pair whose first end stands for a handle the BBS passed.
struct PassedHandle {
  PassedHandle() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~PassedHandle() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

TEST(CallerLine, PortTakesItsLineFromKivotCom) {
  Environment env({{"KIVOT_COM7", "telnet:9"}, {"KIVOT_COM8", ""}, {"KIVOT_COM12", "/dev/ttyUSB0"}});
  EXPECT_EQ(lineOfPort(7, env.lookup()).kind, Kind::Telnet);
  EXPECT_EQ(lineOfPort(8, env.lookup()).kind, Kind::Invalid) << "set but empty names no line";
  EXPECT_EQ(lineOfPort(8, env.lookup()).reason.rfind("KIVOT_COM8=\"\": expected a device path", 0), 0u);
  EXPECT_EQ(lineOfPort(9, env.lookup()).path, "/dev/ttyS8");
  EXPECT_EQ(lineOfPort(12, env.lookup()).path, "/dev/ttyUSB0");
  EXPECT_EQ(lineOfPort(0, env.lookup()).kind, Kind::None);
}

TEST(CallerLine, KivotLineThenTheDropFileThenThePort) {
  PassedHandle h;
  std::string handle = std::to_string(h.fds[0]);
  LineAddress door32 = parseLineAddress(1, "telnet:" + handle);
  Environment withCom({{"KIVOT_COM2", "fd:" + handle}});
  StartSettings kivotLine;
  kivotLine.line = parseLineValue("KIVOT_LINE", "stdio");
  struct Case {
    const char* what;
    int port;
    bool setLine, fromFile;
    Kind kind;
    const char* source;
  } cases[] = {
      {"KIVOT_LINE over the file", 2, true, true, Kind::Stdio, "KIVOT_LINE"},
      {"KIVOT_LINE over the port", 2, true, false, Kind::Stdio, "KIVOT_LINE"},
      {"the file over the port", 2, false, true, Kind::Telnet, "/BBS/DOOR32.SYS"},
      {"the port", 2, false, false, Kind::Handle, "KIVOT_COM2"},
      {"the port's device", 3, false, false, Kind::Device, "KIVOT_COM3"},
      {"a local session has none", 0, true, true, Kind::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerLine caller =
        chooseCallerLine(c.port, c.setLine ? kivotLine : StartSettings{},
                         c.fromFile ? std::optional(door32) : std::nullopt, "/BBS/DOOR32.SYS", withCom.lookup());
    EXPECT_EQ(caller.problem, "");
    EXPECT_EQ(caller.line.kind, c.kind);
    EXPECT_EQ(caller.source, c.source);
  }
}

TEST(CallerLine, AHandleThatIsNotOpenIsRefusedNamingWhereItCameFrom) {
  ASSERT_EQ(::fcntl(1000, F_GETFD), -1);
  CallerLine fromFile =
      chooseCallerLine(1, {}, parseLineAddress(1, "telnet:1000"), "/BBS/DOOR32.SYS", Environment().lookup());
  EXPECT_EQ(fromFile.problem, "/BBS/DOOR32.SYS: handle 1000 of the caller's line is not open");
  EXPECT_EQ(fromFile.line.kind, Kind::None) << "nothing unusable is handed down";
  CallerLine fromCom = chooseCallerLine(4, {}, std::nullopt, "", Environment({{"KIVOT_COM4", "fd:1000"}}).lookup());
  EXPECT_EQ(fromCom.problem, "KIVOT_COM4: handle 1000 of the caller's line is not open");
  CallerLine badValue = chooseCallerLine(4, {}, std::nullopt, "", Environment({{"KIVOT_COM4", "com1"}}).lookup());
  EXPECT_EQ(badValue.problem.find("KIVOT_COM4=\"com1\": expected a device path"), 0u) << badValue.problem;
}

TEST(StartSettings, ValidValuesAreTakenAndOthersRefused) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<int> node;
    std::optional<Kind> line;
    const char* problem;
  } cases[] = {
      {{}, std::nullopt, std::nullopt, ""},
      {{{"KIVOT_NODE", "3"}}, 3, std::nullopt, ""},
      {{{"KIVOT_NODE", " 255 "}}, 255, std::nullopt, ""},
      {{{"KIVOT_NODE", ""}, {"KIVOT_LINE", ""}}, std::nullopt, std::nullopt, ""},
      {{{"KIVOT_NODE", "0"}}, std::nullopt, std::nullopt, "KIVOT_NODE=\"0\": the node must be a number from 1 to 255"},
      {{{"KIVOT_NODE", "256"}},
       std::nullopt,
       std::nullopt,
       "KIVOT_NODE=\"256\": the node must be a number from 1 to 255"},
      {{{"KIVOT_NODE", "two"}},
       std::nullopt,
       std::nullopt,
       "KIVOT_NODE=\"two\": the node must be a number from 1 to 255"},
      {{{"KIVOT_LINE", "telnet:3"}}, std::nullopt, Kind::Telnet, ""},
      {{{"KIVOT_LINE", "tcp:127.0.0.1:2323"}}, std::nullopt, Kind::Tcp, ""},
      {{{"KIVOT_LINE", "/dev/ttyUSB1"}}, std::nullopt, Kind::Device, ""},
      {{{"KIVOT_LINE", "serial"}},
       std::nullopt,
       std::nullopt,
       "KIVOT_LINE=\"serial\": expected a device path, fd:<handle>, telnet:<handle>, stdio or tcp:<host>:<port>"},
  };
  for (const Case& c : cases) {
    StartSettings s = readStartSettings(Environment(c.env).lookup());
    EXPECT_EQ(s.node, c.node);
    EXPECT_EQ(s.line ? std::optional(s.line->kind) : std::nullopt, c.line);
    EXPECT_EQ(s.problem, c.problem);
  }
}

TEST(StartSettings, TheCallersCharset) {
  struct Case {
    const char* value;  // null: unset
    LineCharset charset;
    const char* problem;
  } cases[] = {
      {nullptr, LineCharset::Cp437, ""},
      {"", LineCharset::Cp437, ""},
      {"cp437", LineCharset::Cp437, ""},
      {"utf-8", LineCharset::Utf8, ""},
      {"UTF8", LineCharset::Utf8, ""},
      {"auto", LineCharset::Auto, ""},
      {"latin-1", LineCharset::Cp437, "KIVOT_CHARSET=\"latin-1\": the charset must be cp437, utf-8 or auto"},
  };
  for (const Case& c : cases) {
    Environment env = c.value ? Environment({{"KIVOT_CHARSET", c.value}}) : Environment();
    StartSettings s = readStartSettings(env.lookup());
    EXPECT_EQ(s.charset, c.charset) << (c.value ? c.value : "unset");
    EXPECT_EQ(s.problem, c.problem) << (c.value ? c.value : "unset");
  }
}

TEST(DoorStart, KivotWatchIsOnOrOff) {
  struct Case {
    const char* value;  // null: unset
    bool watch;
    const char* problem;
  } cases[] = {
      {nullptr, true, ""},
      {"", true, ""},
      {"on", true, ""},
      {"off", false, ""},
      {"no", true, "KIVOT_WATCH=\"no\": the watch must be on or off"},
  };
  for (const Case& c : cases) {
    Environment env = c.value ? Environment({{"KIVOT_WATCH", c.value}}) : Environment();
    StartSettings s = readStartSettings(env.lookup());
    EXPECT_EQ(s.watchFiles, c.watch) << (c.value ? c.value : "unset");
    EXPECT_EQ(s.problem, c.problem) << (c.value ? c.value : "unset");
  }
}

TEST(DoorStart, KivotFsNamesTheRulesOfTheSharedDirectories) {
  struct Case {
    const char* value;  // null: unset
    ShareSetting share;
    const char* problem;
  } cases[] = {
      {nullptr, ShareSetting::Auto, ""},
      {"auto", ShareSetting::Auto, ""},
      {"local", ShareSetting::Local, ""},
      {"network", ShareSetting::Network, ""},
      {"nfs", ShareSetting::Auto, "KIVOT_FS=\"nfs\": the rules must be auto, local or network"},
  };
  for (const Case& c : cases) {
    Environment env = c.value ? Environment({{"KIVOT_FS", c.value}}) : Environment();
    StartSettings s = readStartSettings(env.lookup());
    EXPECT_EQ(s.share, c.share) << (c.value ? c.value : "unset");
    EXPECT_EQ(s.problem, c.problem) << (c.value ? c.value : "unset");
  }
}

// The line learns the charset as set and as much of the emulation as it needs: AVATAR's commands,
// and whether the terminal may be asked (a local session has no line to ask).
TEST(DoorStart, TheLineGetsTheCharsetAndTheEmulation) {
  testing::TempDir dir;
  dir.mkdir("ASCII");
  dir.mkdir("LOCAL");
  dir.write("DOOR.SYS", test::doorSys("1", "3", "JOHN DOE", "GR"));
  dir.write("ASCII/DOOR.SYS", test::doorSys("1", "3", "JOHN DOE", "NG"));
  dir.write("LOCAL/DOOR.SYS", test::doorSys("0", "3", "JOHN DOE", "GR"));
  dir.write("DORINFO1.DEF", "B\r\nS\r\nO\r\nCOM1\r\n2400 BAUD\r\n0\r\nJOHN\r\nDOE\r\nX\r\n2\r\n100\r\n60\r\n");
  struct Case {
    std::string file;
    Emulation onTheLine;
  } cases[] = {
      {"DOOR.SYS", Emulation::Ansi},
      {"ASCII/DOOR.SYS", Emulation::Ascii},
      {"LOCAL/DOOR.SYS", Emulation::Ascii},
      {"DORINFO1.DEF", Emulation::Avatar},
  };
  Environment env({{"KIVOT_CHARSET", "auto"}});
  for (const Case& c : cases) {
    LineTextSettings s = lineTextOf(doorStartFromPath(dir.path() + "/" + c.file, env.lookup()));
    EXPECT_EQ(s.charset, LineCharset::Auto) << c.file;
    EXPECT_EQ(s.emulation, c.onTheLine) << c.file;
  }
  // The driver gets the drop file's emulation whether or not there is a line.
  EXPECT_EQ(doorStartFromPath(dir.path() + "/LOCAL/DOOR.SYS", env.lookup()).emulation, Emulation::Ansi);
  EXPECT_EQ(lineTextOf(doorStartFromPath("", env.lookup())).emulation, Emulation::Ascii);
  EXPECT_EQ(lineTextOf(doorStartFromPath(dir.path() + "/DOOR.SYS")).charset, LineCharset::Cp437);
}

// A drop file that says "local" runs on the console only while the SysOp names no line: with
// KIVOT_LINE the caller is on that line, as for any other drop file.
TEST(DoorStart, KivotLineWinsOverALocalDropFile) {
  testing::TempDir dir;
  dir.write("DOOR.SYS", test::doorSys("0", "3", "JOHN DOE", "GR"));
  struct Case {
    const char* kivotLine;  // null: unset
    int port;
    Kind kind;
  } cases[] = {{nullptr, 0, Kind::None}, {"stdio", 1, Kind::Stdio}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kivotLine ? c.kivotLine : "unset");
    Environment env;
    if (c.kivotLine) env = Environment({{"KIVOT_LINE", c.kivotLine}});
    DoorStart start = doorStartFromPath(dir.path() + "/DOOR.SYS", env.lookup());
    EXPECT_TRUE(runsCall(start)) << startProblem(start);
    EXPECT_EQ(start.port, c.port);
    EXPECT_EQ(start.caller.line.kind, c.kind);
  }
}

TEST(DoorStart, RefusalsComeAfterTheDropFileAndStopTheCall) {
  testing::TempDir dir;
  std::string lines;
  for (int i = 1; i <= 32; ++i) lines += (i == 21 ? "1" : "x") + std::string("\r\n");
  dir.write("CHAIN.TXT", lines);
  std::string chain = dir.path() + "/CHAIN.TXT";

  DoorStart fine = doorStartFromPath(chain, Environment({{"KIVOT_NODE", "5"}}).lookup());
  EXPECT_TRUE(runsCall(fine));
  EXPECT_EQ(fine.settings.node, 5);
  EXPECT_EQ(fine.caller.line.path, "/dev/ttyS0");

  DoorStart badNode = doorStartFromPath(chain, Environment({{"KIVOT_NODE", "0"}}).lookup());
  EXPECT_FALSE(runsCall(badNode));
  EXPECT_EQ(startProblem(badNode), "KIVOT_NODE=\"0\": the node must be a number from 1 to 255");
  EXPECT_EQ(badNode.caller.line.kind, Kind::None);

  // Without a drop file the settings are still read, and still refused.
  EXPECT_FALSE(runsCall(doorStartFromPath("", Environment({{"KIVOT_LINE", "nonsense"}}).lookup())));
  EXPECT_TRUE(runsCall(doorStartFromPath("", Environment({{"KIVOT_NODE", "2"}}).lookup())));

  // The drop file's own trouble is told first.
  DoorStart missing = doorStartFromPath(dir.path() + "/DOOR.SYS", Environment({{"KIVOT_NODE", "0"}}).lookup());
  EXPECT_EQ(startProblem(missing), dir.path() + "/DOOR.SYS not found or BBS type not recognized");
  // In the case the SysOp wrote it, not upper-cased.
  DoorStart lower = doorStartFromPath(dir.path() + "/Node1/door32.sys");
  EXPECT_EQ(startProblem(lower), dir.path() + "/Node1/door32.sys not found or BBS type not recognized");
}

// A port number too long for the door's numbers would wrap round to another port, or below 0.
TEST(DoorStart, APortThatIsNoWholeNumberIsRefusedNamingTheDropFile) {
  testing::TempDir dir;
  struct Case {
    const char* line1;
    int port;  // -1: refused
  } cases[] = {
      {"COM12:", 12}, {"COM0:", 0}, {"COM999999999:", 999999999}, {"COM4294967308:", -1}, {"COM99999999999999:", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    std::string lines = std::string(c.line1) + "\r\n";
    for (int i = 2; i <= 20; ++i) lines += "1\r\n";
    dir.write("DOOR.SYS", lines);
    std::string path = dir.path() + "/DOOR.SYS";
    DoorStart start = doorStartFromPath(path, Environment({{"KIVOT_LINE", "stdio"}}).lookup());
    if (c.port < 0) {
      EXPECT_EQ(startProblem(start), path + ": the com port \"" + std::string(c.line1 + 3, std::strlen(c.line1) - 4) +
                                         "\" is not a port number");
      EXPECT_EQ(start.caller.line.kind, Kind::None);
    } else {
      EXPECT_EQ(startProblem(start), "");
      EXPECT_EQ(callerPortOf(start), c.port);
    }
  }
}

// A listening socket on the loopback, on a port the kernel picks.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), size), 0);
    EXPECT_EQ(::listen(fd, 1), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
  int port = 0;
};

TEST(CallerLine, ConnectBackConnectsAtStartUpOrSaysWhyNot) {
  Listener listener;
  StartSettings settings =
      readStartSettings(Environment({{"KIVOT_LINE", "tcp:127.0.0.1:" + std::to_string(listener.port)}}).lookup());
  CallerLine caller = chooseCallerLine(1, settings, std::nullopt, "", Environment().lookup());
  ASSERT_EQ(caller.problem, "");
  connectCallerLine(caller);
  ASSERT_EQ(caller.problem, "");
  ASSERT_GE(caller.line.inFd, 0);
  EXPECT_EQ(caller.line.outFd, caller.line.inFd);
  EXPECT_NE(::fcntl(caller.line.inFd, F_GETFD) & FD_CLOEXEC, 0) << "no shell the SysOp starts inherits it";
  int accepted = ::accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(::write(caller.line.inFd, "hi", 2), 2);
  char got[2] = {};
  EXPECT_EQ(::read(accepted, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "hi");
  ::close(accepted);
  ::close(caller.line.inFd);

  int closedPort = listener.port;
  listener.close();  // nobody listens there now
  settings = readStartSettings(Environment({{"KIVOT_LINE", "tcp:127.0.0.1:" + std::to_string(closedPort)}}).lookup());
  CallerLine refused = chooseCallerLine(1, settings, std::nullopt, "", Environment().lookup());
  connectCallerLine(refused);
  EXPECT_EQ(refused.problem,
            "KIVOT_LINE: cannot connect to 127.0.0.1 port " + std::to_string(closedPort) + ": Connection refused");
  EXPECT_EQ(refused.line.kind, Kind::None);
}

// A device that is not there or is no terminal ends the door at start-up with exit status 1,
// instead of a call that ends at once as a lost carrier.
TEST(CallerLine, ADeviceLineIsCheckedAtStartUp) {
  testing::TempDir dir;
  dir.write("plain", "");
  int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(::grantpt(pty), 0);
  ASSERT_EQ(::unlockpt(pty), 0);
  std::string ptyPath = ::ptsname(pty);
  struct Case {
    std::string path;
    std::string problem;
  } cases[] = {
      {ptyPath, ""},
      {dir.file("missing"),
       "KIVOT_COM2: cannot open the caller's line " + dir.file("missing") + ": No such file or directory"},
      {dir.file("plain"),
       "KIVOT_COM2: " + dir.file("plain") + " is not a terminal device; the caller's line needs one"},
      {dir.path(), "KIVOT_COM2: cannot open the caller's line " + dir.path() + ": Is a directory"},
      {"/dev/null", "KIVOT_COM2: /dev/null is not a terminal device; the caller's line needs one"},
      {"/dev/zero", "KIVOT_COM2: /dev/zero is not a terminal device; the caller's line needs one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CallerLine caller = chooseCallerLine(2, {}, std::nullopt, "", Environment({{"KIVOT_COM2", c.path}}).lookup());
    ASSERT_EQ(caller.problem, "");
    connectCallerLine(caller);
    EXPECT_EQ(caller.problem, c.problem);
    EXPECT_EQ(caller.line.kind, c.problem.empty() ? Kind::Device : Kind::None);
  }
  ::close(pty);
}

}  // namespace
}  // namespace kivot::door
