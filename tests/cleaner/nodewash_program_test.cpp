// The real nodewash program: its command line, environment, output and exit status, with standard
// output on a pipe and on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/files/files_test_support.h"

namespace kivot::cleaner {
namespace {

using testing::TempDir;

struct Ran {
  int status = -1;
  std::string out, err;
};

constexpr int kTimeoutMs = 30000;

// Reads both descriptors until each reports its end (or the time-out passes).
void drain(int outFd, int errFd, Ran& ran) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&ran.out, &ran.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, kTimeoutMs) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // the end (a pseudo-terminal reports it as EIO)
      }
    }
  }
}

enum class Output { Pipe, Terminal, ClosedPipe };

// Runs nodewash with these arguments in a clean environment and with SIGPIPE as a shell leaves it;
// standard output on a pipe, on a pseudo-terminal, or on a pipe that no one reads (its reading end
// closed before the start, as when `head` has ended).
Ran runProgram(std::vector<std::string> arguments, std::vector<std::string> environment, Output output = Output::Pipe) {
  bool onTerminal = output == Output::Terminal;
  std::vector<char*> argv = {const_cast<char*>(KIVOT_BIN_NODEWASH)};
  argv.reserve(arguments.size() + 2);
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return {};
  int master = -1;
  if (onTerminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    out[0] = master;
    out[1] = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } else if (::pipe2(out, O_CLOEXEC) != 0) {
    return {};
  }
  if (output == Output::ClosedPipe) {
    ::close(out[0]);
    out[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  Ran ran;
  if (spawned == 0) {
    drain(out[0], err[0], ran);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid)
      ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ::close(out[0]);
  ::close(err[0]);
  return ran;
}

std::string records(std::initializer_list<char> fills) {
  std::string bytes;
  for (char fill : fills) bytes += std::string(214, fill);
  return bytes;
}

TEST(NodewashProgram, WipesThreeOfFiveRecords) {
  TempDir dir;
  dir.write("USERON.BBS", records({'1', '2', '3', '4', '5'}));
  Ran ran = runProgram({"3"}, {"RA=" + dir.path()});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  EXPECT_NE(ran.out.find("Opening " + dir.path() +
                         "/USERON.BBS File.\nWiping Node 1.\nWiping Node 2.\n"
                         "Wiping Node 3.\nFinished Successfully.\n"),
            std::string::npos);
  EXPECT_EQ(ran.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(dir.read("USERON.BBS"), std::string(642, '\0') + records({'4', '5'}));
}

TEST(NodewashProgram, CommandLinesAndTheirRecords) {
  struct Case {
    std::vector<std::string> arguments;
    std::size_t size;  // of the new USERON.BBS, all zeros
    bool wipes;
  } cases[] = {
      {{"3"}, 642, true}, {{"0"}, 0, false}, {{"X"}, 0, false}, {{"2.5"}, 428, true}, {{"", "2"}, 428, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Ran ran = runProgram(c.arguments, {"RA=" + dir.path() + "/"});
    EXPECT_EQ(ran.status, 0) << c.arguments.back();
    EXPECT_NE(ran.out.find("Finished Successfully."), std::string::npos) << c.arguments.back();
    EXPECT_EQ(ran.out.find("\nWiping Node ") != std::string::npos, c.wipes) << c.arguments.back();
    EXPECT_EQ(dir.read("USERON.BBS"), std::string(c.size, '\0')) << c.arguments.back();
  }
}

TEST(NodewashProgram, DosStyleRaThroughADriveMapping) {
  TempDir dir;
  dir.mkdir("RA");
  Ran ran = runProgram({"1"}, {"RA=C:\\ra", "KIVOT_DRIVE_C=" + dir.path()});
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.out.find("Opening C:\\ra\\USERON.BBS File."), std::string::npos);
  EXPECT_EQ(dir.read("RA/USERON.BBS"), std::string(214, '\0'));
}

TEST(NodewashProgram, UsageWithoutArguments) {
  TempDir dir;
  Ran ran = runProgram({}, {"RA=" + dir.path()});
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.out.find("You Must Specify The Number Of Nodes On The Command Line."), std::string::npos);
  EXPECT_FALSE(dir.exists("USERON.BBS"));
}

TEST(NodewashProgram, HelpAndVersionOpenNoFile) {
  TempDir dir;
  for (const char* ra : {"", "/missing"}) {
    Ran help = runProgram({"--help"}, {"RA=" + dir.path() + ra});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: nodewash N\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    Ran version = runProgram({"--version"}, {"RA=" + dir.path() + ra});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("nodewash ") + KIVOT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_FALSE(dir.exists("USERON.BBS"));
  // Behind a number they are words like any other: only the leading number counts.
  Ran wipe = runProgram({"2", "--help"}, {"RA=" + dir.path()});
  EXPECT_EQ(wipe.status, 0);
  EXPECT_EQ(dir.read("USERON.BBS"), std::string(428, '\0'));
}

TEST(NodewashProgram, AFileErrorIsReportedOnStandardErrorAndFails) {
  TempDir dir;
  Ran ran = runProgram({"3"}, {"RA=" + dir.path() + "/missing"});
  EXPECT_NE(ran.status, 0);
  EXPECT_NE(ran.err.find("Path not found"), std::string::npos);
  EXPECT_NE(ran.err.find(dir.path() + "/missing/USERON.BBS"), std::string::npos);
  EXPECT_EQ(ran.out.find("Finished Successfully."), std::string::npos);
}

TEST(NodewashProgram, OnATerminalItClearsAndColours) {
  TempDir dir;
  Ran ran = runProgram({"1"}, {"RA=" + dir.path()}, Output::Terminal);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out.rfind("\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(ran.out.find("\x1b[0;97;40m"), std::string::npos);
  EXPECT_NE(ran.out.find("Finished Successfully."), std::string::npos);
  EXPECT_NE(ran.out.find("\x1b[0m", ran.out.find("Finished")), std::string::npos);
}

// `nodewash 500 | head -2`: the reader is gone, yet every record is written and the exit status
// tells only of the file.
TEST(NodewashProgram, AClosedPipeOnStandardOutputNeverStopsTheWork) {
  TempDir dir;
  Ran ran = runProgram({"500"}, {"RA=" + dir.path()}, Output::ClosedPipe);
  EXPECT_EQ(ran.status, 0);
  std::string file = dir.read("USERON.BBS");
  EXPECT_EQ(file.size(), 500u * 214);
  EXPECT_EQ(file.find_first_not_of('\0'), std::string::npos);
  // A file error still fails, and still says so.
  Ran failed = runProgram({"500"}, {"RA=" + dir.path() + "/missing"}, Output::ClosedPipe);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("Path not found"), std::string::npos);
}

}  // namespace
}  // namespace kivot::cleaner
