// How the door learns its caller's line, end to end: DOOR32.SYS with each comm type on a real
// handle, KIVOT_LINE and KIVOT_NODE (taken and refused), a whole port number, a connect-back to a
// listening socket and to a closed port, and --help and --version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/letter_case.h"
#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

class DoorLines : public ::testing::Test, public DoorBbs {
 protected:
  DoorLines() {
    setNode(2, "Alice Walker", 38400, "Helsinki", 4);
    storeConfig();
  }
  // NODE<node>/door32.sys, written in lower case as Linux BBSes do.
  RunOptions door32(const std::string& type, const std::string& handle, int node = 3, int lines = 11) {
    std::string n = std::to_string(node);
    const std::string values[] = {type, handle, "115200", "Test BBS", "42", "JOHN DOE", "Johnny", "100", "45", "1", n};
    std::string text;
    for (int i = 0; i < lines; ++i) text += values[i] + "\r\n";
    dir.mkdir("NODE" + n);
    dir.write("NODE" + n + "/door32.sys", text);
    RunOptions o = door(node);
    o.argv[1] = dir.file("NODE" + n + "/DOOR32.SYS");
    o.lineNamedBy = LineNamedBy::DropFile;
    return o;
  }
  // A drop file of `count` lines "x", with the given lines replaced.
  void writeLines(const std::string& file, int count, std::map<int, std::string> lines) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += (lines.count(i) ? lines[i] : "x") + "\r\n";
    dir.write(file, out);
  }
  // Runs until the door ends on its own; what it said on standard error, upper-cased.
  std::string refusal(const RunOptions& o) {
    Program p(o);
    std::optional<int> code = p.waitExit();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(p.consoleInRawMode());
    EXPECT_FALSE(p.caller().contains("Alice")) << "nothing went to the caller";
    return files::upperCased(p.stderrBytes());
  }
  // The listing reaches the caller, who leaves with Enter.
  void callerSeesTheListingAndLeaves(Program& p) {
    ASSERT_TRUE(p.waitCaller(kPrompt));
    EXPECT_TRUE(p.caller().contains("Alice Walker"));
    p.sendCaller("\r");
    EXPECT_EQ(p.waitExit(), 0);
  }
};

TEST_F(DoorLines, Door32TelnetSocketIsTheCallersLine) {
  RunOptions o = door32("2", "3");
  o.caller = CallerLine::Telnet;
  Program p(o);
  ASSERT_TRUE(p.waitConsole("Johnny"));  // the handle names the caller
  EXPECT_TRUE(p.waitConsole("115200 Baud (Fossil)"));
  callerSeesTheListingAndLeaves(p);
}

TEST_F(DoorLines, Door32SerialHandleOnAPseudoTerminal) {
  RunOptions o = door32("1", "3");
  o.caller = CallerLine::Pty;
  Program p(o);
  callerSeesTheListingAndLeaves(p);
  EXPECT_EQ(p.callerBytes().find("\xFF\xFB"), std::string::npos) << "no telnet on a serial line";
}

// DOOR32.SYS comm type 0 as Envy and Synchronet's standard I/O doors write it: "local", with the
// door on a terminal of the BBS's that carries the caller (Envy names its own socket on line 2).
// That terminal is the caller's line, with or without KIVOT_LINE=stdio: Esc and a letter, which
// a console would take for the SysOp's Alt keys (shell, hang-up, end, chat, time), are the
// caller's keys and do nothing; nothing of the status bar reaches him.
TEST_F(DoorLines, Door32LocalOnTheBbssTerminalHoldsNoSysopKey) {
  dir.write("shell.sh", "#!/bin/sh\necho opened > " + dir.file("shell-opened") + "\n");
  ASSERT_EQ(::chmod(dir.file("shell.sh").c_str(), 0755), 0);
  for (const char* kivotLine : {"", "stdio"}) {
    SCOPED_TRACE(*kivotLine ? kivotLine : "KIVOT_LINE unset");
    std::filesystem::remove(dir.file("kivot.log"));
    RunOptions o = door32("0", "21");
    o.caller = CallerLine::None;  // the door's standard input and output: the BBS's terminal
    o.env["SHELL"] = o.env["COMSPEC"] = dir.file("shell.sh");
    o.env["KIVOT_LOG"] = dir.file("kivot.log");
    if (*kivotLine) o.env["KIVOT_LINE"] = kivotLine;
    Program p(o);
    ASSERT_TRUE(p.waitConsole(kPrompt)) << p.stderrBytes();
    EXPECT_TRUE(p.console().contains("Alice Walker"));
    for (char key : std::string_view("jhxrc-=")) p.sendConsole(std::string("\x1b") + key);
    p.sendConsole("\r");
    EXPECT_EQ(p.waitExit(), 0);
    EXPECT_FALSE(dir.exists("shell-opened")) << "the caller opened the SysOp's shell";
    EXPECT_FALSE(p.console().contains("Baud (Fossil)")) << "the status bar reached the caller";
    const std::string log = dir.read("kivot.log");
    EXPECT_NE(log.find("line=stdio"), std::string::npos) << log;
    EXPECT_NE(log.find("end how=returned status=0"), std::string::npos) << log;
  }
}

TEST_F(DoorLines, Door32ShortOrWithAHandleThatIsNotOpenIsRefused) {
  RunOptions shortFile = door32("2", "3", 3, 10);
  shortFile.caller = CallerLine::Socket;
  EXPECT_NE(refusal(shortFile).find("DOOR32.SYS ENDS AFTER 10 OF THE 11 LINES OF DOOR32.SYS"), std::string::npos);

  RunOptions closed = door32("2", "9");  // the harness leaves no handle 9 open
  closed.caller = CallerLine::Socket;
  std::string said = refusal(closed);
  EXPECT_NE(said.find("ERROR: "), std::string::npos) << said;
  EXPECT_NE(said.find("/NODE3/DOOR32.SYS: HANDLE 9 OF THE CALLER'S LINE IS NOT OPEN"), std::string::npos) << said;

  RunOptions negative = door32("2", "-1");
  negative.caller = CallerLine::Socket;
  said = refusal(negative);
  EXPECT_NE(said.find("THE COMM HANDLE \"-1\" ON LINE 2 IS NOT THE NUMBER OF AN OPEN HANDLE"), std::string::npos)
      << said;
}

// A handle that is no line (a file, a directory, a pipe, /dev/null) is refused at start-up, whether
// DOOR32.SYS passes it or KIVOT_LINE names it, and so is the handle -0; a socket or a terminal
// is what a BBS passes.
TEST_F(DoorLines, AHandleThatIsNoLineIsRefused) {
  dir.write("plain", "x");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Handle {
    std::string redirect;  // how the shell opens handle 3 for the door
    const char* what;
  } handles[] = {
      {"3<" + dir.file("plain"), "A FILE"},
      {"3<" + dir.path(), "A DIRECTORY"},
      {"3<>" + dir.file("fifo"), "A PIPE"},
      {"3</dev/null", "A DEVICE THAT IS NO TERMINAL"},
  };
  struct Naming {
    const char* type;  // DOOR32.SYS's comm type, or empty for KIVOT_LINE
    const char* kivotLine;
    const char* source;
  } namings[] = {
      {"2", "", "/NODE3/DOOR32.SYS"},
      {"1", "", "/NODE3/DOOR32.SYS"},
      {"", "fd:3", "KIVOT_LINE"},
      {"", "telnet:3", "KIVOT_LINE"},
  };
  for (const Handle& h : handles) {
    for (const Naming& n : namings) {
      SCOPED_TRACE(h.redirect + " named by " + (*n.type ? std::string("DOOR32.SYS type ") + n.type : n.kivotLine));
      RunOptions o = *n.type ? door32(n.type, "3") : door(3);
      o.caller = CallerLine::None;
      if (!*n.type) o.env["KIVOT_LINE"] = n.kivotLine;
      o.argv = {"/bin/sh", "-c", "exec \"$0\" \"$1\" " + h.redirect, o.argv[0], o.argv[1]};
      std::string said = refusal(o);
      EXPECT_NE(said.find(std::string(n.source) + ": HANDLE 3 OF THE CALLER'S LINE IS " + h.what +
                          ", NOT A SOCKET OR A TERMINAL"),
                std::string::npos)
          << said;
    }
  }
  RunOptions minusZero = door32("2", "-0");
  minusZero.caller = CallerLine::None;
  std::string said = refusal(minusZero);
  EXPECT_NE(said.find("THE COMM HANDLE \"-0\" ON LINE 2 IS NOT THE NUMBER OF AN OPEN HANDLE"), std::string::npos)
      << said;
}

// ENiGMA½'s socket doors write DOOR32.SYS with handle -1 and let the door connect back.
TEST_F(DoorLines, KivotLineReplacesTheDropFilesLine) {
  RunOptions d32 = door32("2", "-1");
  d32.caller = CallerLine::ConnectBack;
  d32.lineNamedBy = LineNamedBy::KivotLine;
  Program back(d32);
  callerSeesTheListingAndLeaves(back);

  RunOptions o = door(3);
  o.lineNamedBy = LineNamedBy::KivotLine;  // KIVOT_LINE=fd:3
  o.env["KIVOT_COM1"] = "/nonexistent/ttyS0";
  Program p(o);
  callerSeesTheListingAndLeaves(p);
}

TEST_F(DoorLines, ConnectBackToAClosedPortEndsAtOnce) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), size), 0);  // holds the port, never listens
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
  std::string port = std::to_string(ntohs(a.sin_port));
  RunOptions o = door(3);
  o.caller = CallerLine::None;
  o.env["KIVOT_LINE"] = "tcp:127.0.0.1:" + port;
  std::string said = refusal(o);
  ::close(fd);
  EXPECT_NE(said.find("KIVOT_LINE: CANNOT CONNECT TO 127.0.0.1 PORT " + port + ": CONNECTION REFUSED"),
            std::string::npos)
      << said;
}

// KIVOT_COM<n> is held to the same rules when it is the line that counts.
TEST_F(DoorLines, BadKivotLineNodeOrComIsRefused) {
  struct Case {
    const char* variable;
    const char* value;
    const char* message;
  } cases[] = {
      {"KIVOT_LINE", "serial", "KIVOT_LINE=\"SERIAL\": EXPECTED A DEVICE PATH"},
      {"KIVOT_LINE", "tcp:127.0.0.1", "KIVOT_LINE=\"TCP:127.0.0.1\": EXPECTED TCP:<HOST>:<PORT>"},
      {"KIVOT_NODE", "0", "KIVOT_NODE=\"0\": THE NODE MUST BE A NUMBER FROM 1 TO 255"},
      {"KIVOT_NODE", "256", "KIVOT_NODE=\"256\": THE NODE MUST BE A NUMBER FROM 1 TO 255"},
      {"KIVOT_NODE", "three", "KIVOT_NODE=\"THREE\": THE NODE MUST BE A NUMBER FROM 1 TO 255"},
      {"KIVOT_COM1", "fd:x", "KIVOT_COM1=\"FD:X\": THE HANDLE MUST BE A NUMBER OF 0 OR MORE"},
      {"KIVOT_COM1", "fd:9", "KIVOT_COM1: HANDLE 9 OF THE CALLER'S LINE IS NOT OPEN"},
      {"KIVOT_COM1", "/nonexistent/ttyS0",
       "KIVOT_COM1: CANNOT OPEN THE CALLER'S LINE /NONEXISTENT/TTYS0: NO SUCH FILE OR DIRECTORY"},
      // Devices that are no line: the open at start-up finds it, not a lost carrier in the call.
      {"KIVOT_LINE", "/dev/null", "KIVOT_LINE: /DEV/NULL IS NOT A TERMINAL DEVICE"},
      {"KIVOT_COM1", "/dev/zero", "KIVOT_COM1: /DEV/ZERO IS NOT A TERMINAL DEVICE"},
      {"KIVOT_LINE", "/dev/zero", "KIVOT_LINE: /DEV/ZERO IS NOT A TERMINAL DEVICE"},
      {"KIVOT_COM1", "/dev/null", "KIVOT_COM1: /DEV/NULL IS NOT A TERMINAL DEVICE"},
      {"KIVOT_COM1", "", "KIVOT_COM1=\"\": EXPECTED A DEVICE PATH"},  // set but empty is not unset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    RunOptions o = door(3);
    o.env[c.variable] = c.value;
    std::string said = refusal(o);
    EXPECT_NE(said.find(std::string("ERROR: ") + c.message), std::string::npos) << said;
  }
}

// A serial port's node with no UART behind it (Debian makes /dev/ttyS0 to ttyS3 whatever the
// machine has): its open fails, and that is the refusal, as KIVOT_COM1 and as KIVOT_LINE.
TEST_F(DoorLines, ASerialPortWithoutItsUartIsRefused) {
  const std::string node = dir.file("ttyS63");
  if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(4, 64 + 63)) != 0) GTEST_SKIP() << "no mknod here";
  int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  int lines = 0;
  const int error = fd < 0 ? errno : ::ioctl(fd, TIOCMGET, &lines) != 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (error == 0) GTEST_SKIP() << "this machine has a UART at ttyS63";
  for (const char* variable : {"KIVOT_COM1", "KIVOT_LINE"}) {
    SCOPED_TRACE(variable);
    RunOptions o = door(3);
    o.caller = CallerLine::None;
    o.env[variable] = node;
    std::string said = refusal(o);
    EXPECT_NE(said.find(files::upperCased(std::string(variable) + ": cannot open the caller's line " + node + ": " +
                                          std::strerror(error))),
              std::string::npos)
        << said;
  }
}

// CHAIN.TXT names no node: KIVOT_NODE gives the door one, and with it online messages.
TEST_F(DoorLines, KivotNodeSuppliesTheNodeTheDropFileLacks) {
  writeLines("CHAIN.TXT", 32, {{3, "JOHN DOE"}, {14, "1"}, {16, "3600"}, {20, "38400"}, {21, "1"}});
  for (bool withNode : {false, true}) {
    SCOPED_TRACE(withNode ? "KIVOT_NODE=3" : "no node");
    RunOptions o = door(3);
    o.argv[1] = dir.file("CHAIN.TXT");
    if (withNode) o.env["KIVOT_NODE"] = "3";
    Program p(o);
    ASSERT_TRUE(p.waitCaller(kPrompt));
    p.sendCaller("S");
    if (withNode) {
      ASSERT_TRUE(p.waitCaller("Destination Node:"));
    } else {
      ASSERT_TRUE(p.waitCaller("Online Messages Need A Node Number"));
    }
  }
}

TEST_F(DoorLines, WholePortNumberNamesItsOwnLine) {
  RunOptions o = door(3);  // writes NODE3/DOOR.SYS, replaced here
  writeLines("NODE3/DOOR.SYS", 20, {{1, "COM12:"}, {2, "38400"}, {4, "3"}, {10, "JOHN DOE"}, {19, "60"}, {20, "GR"}});
  o.comPort = 12;                        // KIVOT_COM12=fd:3
  o.env["KIVOT_COM1"] = "/nonexistent";  // port 1 is someone else's line
  Program p(o);
  callerSeesTheListingAndLeaves(p);
}

TEST(DoorCommandLine, HelpAndVersionOpenNothing) {
  TempDir cwd;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOT, option};
    o.console = false;
    o.cwd = cwd.path();
    o.env = {{"RA", cwd.path()}, {"FLAXU", cwd.path()}, {"KIVOT", cwd.path()}};
    Program p(o);
    EXPECT_EQ(p.waitExit(), 0);
    EXPECT_EQ(p.stderrBytes(), "");
    if (std::string(option) == "--help") {
      EXPECT_EQ(p.stdoutBytes().find("usage: kivot DROPFILE"), 0u) << p.stdoutBytes();
      EXPECT_NE(p.stdoutBytes().find("KIVOT_LINE"), std::string::npos);
    } else {
      EXPECT_EQ(p.stdoutBytes(), "kivot " KIVOT_VERSION "\n");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

}  // namespace
}  // namespace kivot::e2e
