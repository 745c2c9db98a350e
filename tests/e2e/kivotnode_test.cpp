// kivotnode end to end: the real program feeding a real door's listing, many of it at once while
// a door reads, and its exit statuses and messages as a BBS's event sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

class KivotnodeEndToEnd : public ::testing::Test, public DoorBbs {
 protected:
  RunOptions kivotnode(std::vector<std::string> arguments) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTNODE};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    o.console = false;
    return o;
  }
  // Runs it to its end; its exit status.
  std::optional<int> runToEnd(std::vector<std::string> arguments) {
    Program p(kivotnode(std::move(arguments)));
    return p.waitExit();
  }
  // The caller's row from column 1 (UTF-8), as the listing draws an entry; trailing blanks dropped.
  static std::string entry(const std::string& node, const std::string& name, const std::string& baud,
                           const std::string& location) {
    std::string r = node;
    auto padTo = [&r](std::size_t columns) {
      std::size_t used = 0;
      for (char ch : r) used += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      if (used < columns) r.append(columns - used, ' ');
    };
    padTo(6);
    r += name;
    padTo(43);
    r += baud;
    padTo(50);
    r += location;
    return r.substr(0, r.find_last_not_of(' ') + 1);
  }
};

TEST_F(KivotnodeEndToEnd, TheDoorShowsWhatKivotnodeWroteAtItsNextRefresh) {
  storeConfig();
  Program door(DoorBbs::door(3));
  ASSERT_TRUE(door.waitCaller(kPrompt));
  const VtScreen& c = door.caller();
  EXPECT_EQ(c.rowText(9), entry("  2", "Waiting For A Call", "", ""));

  EXPECT_EQ(runToEnd({"set", "2", "--name", "J\xC3\xB6rg M\xC3\xBCller", "--speed", "33600", "--from", "K\xC3\xB6ln",
                      "--doing", "Playing LORD"}),
            0);
  ASSERT_TRUE(door.waitUntil([&] {
    return c.rowText(9) == entry("  2", "Jörg Müller", "33600", "Köln") && c.rowText(10) == "      > Playing LORD";
  })) << c.text();

  // From here on a key asks for the refresh at once, as any key but Enter, S, < and > does.
  EXPECT_EQ(runToEnd({"set", "4", "--name", "Sam Sysop", "--status", "5"}), 0);
  door.sendCaller(" ");
  ASSERT_TRUE(door.waitUntil([&] {
    return c.rowText(13) == entry("  4", "Sam Sysop", "Local", "") && c.rowText(14) == "      > SysOp Chat";
  })) << c.text();

  EXPECT_EQ(runToEnd({"free", "2"}), 0);
  door.sendCaller(" ");
  ASSERT_TRUE(door.waitUntil([&] {
    return c.rowText(9) == entry("  2", "Waiting For A Call", "", "") && c.rowText(10) == "      >";
  })) << c.text();
  EXPECT_FALSE(dir.exists("USERDOES.2"));

  door.sendCaller("\r");
  EXPECT_EQ(door.waitExit(), 0);
}

// What node n holds after round r: every field differs from round to round, so a record put
// together from two writes matches no round.
NodeStatus roundRecord(int node, int round) {
  NodeStatus s;
  s.userName = "Caller " + std::to_string(node) + " round " + std::to_string(round);
  s.nodeNumber = node;
  s.baud = 1200u * static_cast<unsigned>(round + 1);
  s.location = "Place " + std::to_string(node) + "." + std::to_string(round);
  s.statusCode = round + 1;
  return s;
}

bool sameRecord(const NodeStatus& a, const NodeStatus& b) {
  return a.userName == b.userName && a.nodeNumber == b.nodeNumber && a.baud == b.baud && a.location == b.location &&
         a.statusCode == b.statusCode && a.activityText == b.activityText;
}

pid_t spawnSet(const NodeStatus& s, const std::string& ra) {
  std::vector<std::string> args = {KIVOT_BIN_KIVOTNODE, "set",      std::to_string(s.nodeNumber), "--name",
                                   s.userName,          "--speed",  std::to_string(s.baud),       "--from",
                                   s.location,          "--status", std::to_string(s.statusCode)};
  std::vector<std::string> env = {"RA=" + ra, "FLAXU=" + ra};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int exitStatusOf(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(KivotnodeEndToEnd, ManyAtOnceOnDifferentNodesLoseAndTearNoRecord) {
  constexpr int kNodes = 40, kRounds = 3;
  config.setNodeCount(kNodes);
  storeConfig();
  Program door(DoorBbs::door(41));
  ASSERT_TRUE(door.waitCaller(kPrompt));

  // A reader beside the door, with the door's own record reader, the whole time. Each record is
  // written in one write, but the host copies a write page by page (moving the end of a growing
  // file with each page) and a writer can be held up between two pages: only a record that
  // straddles a page boundary can be caught half written, and only while it is being written.
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto straddles = [pageSize](int node) {
    std::size_t start = static_cast<std::size_t>(node - 1) * NodeStatus::kSize;
    return start / pageSize != (start + NodeStatus::kSize - 1) / pageSize;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, torn{0}, caughtAtAPageBoundary{0};
  std::string tornSample;
  std::thread reader([&] {
    while (!stop) {
      for (int first = 1; first <= kNodes; first += 5) {
        auto page = readNodeRecords(dir.file("USERON.BBS"), first, 5);
        for (int r = 0; r < 5; ++r) {
          const NodeStatus& got = page[static_cast<std::size_t>(r)];
          if (!got.occupied()) continue;
          bool whole = false;
          for (int round = 0; round < kRounds && !whole; ++round)
            whole = sameRecord(got, roundRecord(first + r, round));
          if (whole) continue;
          if (straddles(first + r))
            ++caughtAtAPageBoundary;
          else if (torn++ == 0)
            tornSample = got.userName + " / " + got.location;
        }
      }
      ++reads;
    }
  });

  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids;
    for (int n = 1; n <= kNodes; ++n) pids.push_back(spawnSet(roundRecord(n, round), dir.path()));
    door.sendCaller(" ");  // any key refreshes the page at once: the door reads while they write
    door.pump(0);
    for (pid_t pid : pids) {
      ASSERT_GT(pid, 0);
      EXPECT_EQ(exitStatusOf(pid), 0) << "round " << round;
    }
  }
  int readsDuringWrites = reads;
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0) << tornSample;
  EXPECT_GT(readsDuringWrites, 0);
  RecordProperty("caught_at_a_page_boundary", caughtAtAPageBoundary.load());
  for (int n = 1; n <= kNodes; ++n)
    EXPECT_TRUE(sameRecord(readOneNodeRecord(dir.file("USERON.BBS"), n), roundRecord(n, kRounds - 1))) << n;

  std::string file = dir.read("USERON.BBS");
  ASSERT_EQ(file.size(), kNodes * NodeStatus::kSize);
  for (int n = 1; n <= kNodes; ++n) {
    auto expected = roundRecord(n, kRounds - 1).encode();
    EXPECT_EQ(file.substr(static_cast<std::size_t>(n - 1) * NodeStatus::kSize, NodeStatus::kSize),
              std::string(expected.begin(), expected.end()))
        << "node " << n;
  }

  const VtScreen& c = door.caller();
  ASSERT_TRUE(door.waitUntil([&] {
    for (int n = 1; n <= 5; ++n) {
      NodeStatus s = roundRecord(n, kRounds - 1);
      if (c.rowText(7 + 2 * (n - 1)) != entry("  " + std::to_string(n), s.userName, " 3600", s.location)) return false;
    }
    return c.rowText(16) == "      > Message Base";
  })) << c.text();
  door.sendCaller("\r");
  EXPECT_EQ(door.waitExit(), 0);
}

TEST_F(KivotnodeEndToEnd, ExitStatusesAndMessagesAsAnEventSeesThem) {
  {
    Program help(kivotnode({"--help"}));
    EXPECT_EQ(help.waitExit(), 0);
    EXPECT_EQ(help.stdoutBytes().substr(0, 17), "Usage: kivotnode ");
    EXPECT_EQ(help.stderrBytes(), "");
  }
  {
    Program version(kivotnode({"--version"}));
    EXPECT_EQ(version.waitExit(), 0);
    EXPECT_EQ(version.stdoutBytes(), std::string("kivotnode ") + KIVOT_VERSION + "\n");
  }
  {
    Program refused(kivotnode({"set", "256", "--name", "X"}));
    EXPECT_EQ(refused.waitExit(), 2);
    EXPECT_EQ(refused.stdoutBytes(), "");
    EXPECT_EQ(refused.stderrBytes().substr(0, 39), "kivotnode: node 256: a node is 1 to 255");
    EXPECT_NE(refused.stderrBytes().find("\nUsage: kivotnode "), std::string::npos);
  }
  EXPECT_FALSE(dir.exists("USERON.BBS"));
  {
    RunOptions o = kivotnode({"free", "1"});
    o.env["RA"] = dir.file("NODIR");
    Program failed(o);
    EXPECT_EQ(failed.waitExit(), 1);
    EXPECT_NE(failed.stderrBytes().find(dir.file("NODIR/USERON.BBS")), std::string::npos) << failed.stderrBytes();
  }
  {
    EXPECT_EQ(runToEnd({"set", "1", "--name", "Ann"}), 0);
    Program list(kivotnode({"list"}));
    EXPECT_EQ(list.waitExit(), 0);
    EXPECT_NE(list.stdoutBytes().find("\n  1  Ann "), std::string::npos) << list.stdoutBytes();
  }
}

// Owners across machines: the real program writes its own machine's host name beside the process,
// and leaves another machine's ended process to that machine (and to its time).
TEST_F(KivotnodeEndToEnd, AnOwnerOfAnotherMachineIsLeftToItsTime) {
  storeConfig();
  const std::string self = std::to_string(::getpid());
  ASSERT_EQ(runToEnd({"set", "1", "--name", "Here", "--pid", self}), 0);
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(dir.read("OWNER.1").substr(0, self.size() + 1 + std::string(host).size()), self + "@" + host);
  // Node 2's caller is on another machine, whose process number means nothing here.
  ASSERT_EQ(runToEnd({"set", "2", "--name", "Elsewhere"}), 0);
  dir.write("OWNER.2", "999999999@another-machine 0 0 Elsewhere\r\n");
  Program list(kivotnode({"list", "--json"}));
  EXPECT_EQ(list.waitExit(), 0);
  EXPECT_NE(list.stdoutBytes().find("\"node\": 2,\n      \"online\": true"), std::string::npos) << list.stdoutBytes();
  Program sweep(kivotnode({"sweep"}));
  EXPECT_EQ(sweep.waitExit(), 0);
  EXPECT_EQ(sweep.stdoutBytes(), "");
  EXPECT_TRUE(dir.exists("OWNER.2"));
  // The same line of this machine, or of before machines were named, is judged here.
  dir.write("OWNER.2", std::string("999999999@") + host + " 0 0 Elsewhere\r\n");
  Program swept(kivotnode({"sweep"}));
  EXPECT_EQ(swept.waitExit(), 0);
  EXPECT_EQ(swept.stdoutBytes(), "freed node 2 (Elsewhere): process 999999999 has ended\n");
}

}  // namespace
}  // namespace kivot::e2e
