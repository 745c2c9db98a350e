// What the board takes from elsewhere: a door's word of its call, checked as it is read; the rows
// made of it and of the node table; the log's last lines, read without reading all of it; and the
// owner processes, whose end is heard rather than looked for.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "spy/board_model.h"
#include "spy/door_info.h"
#include "spy/log_tail.h"
#include "spy/owner_watch.h"
#include "tests/support/temp_dir.h"

namespace kivot::spy {
namespace {

Message info(std::vector<std::string> fields) { return {MessageKind::Info, std::move(fields)}; }

TEST(DoorInfo, ReadAsTheDoorSaidItOrNotAtAll) {
  auto read = doorInfoOf(info({"3", "John Doe", "telnet", "utf-8", "1767222000", "root", "1767225600", "0"}));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (DoorInfo{3, "John Doe", "telnet", "utf-8", 1767222000, "root", 1767225600, 0}));
  const std::vector<std::vector<std::string>> refused = {
      {"0", "J", "l", "c", "1", "", "0", "0"},   {"256", "J", "l", "c", "1", "", "0", "0"},
      {"03", "J", "l", "c", "1", "", "0", "0"},  {"3", "J", "l", "c", "-1", "", "0", "0"},
      {"3", "J", "l", "c", "1", "", "9e9", "0"}, {"3", "J", "l", "c", "1", "", "0", "1234567890123"},
      {"3", "J", "l", "c", "1", "", "0", ""},    {"3", "J", "l", "c", "1", ""},
  };
  for (const auto& fields : refused) EXPECT_FALSE(doorInfoOf(info(fields))) << fields[0] << " " << fields[4];
  EXPECT_FALSE(doorInfoOf({MessageKind::Busy, {"root"}}));
}

TEST(DoorInfo, HowTheCallEndedInTheSysopsWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"returned", "the caller went back to the BBS"},
      {"hung-up", "the caller hung up"},
      {"sysop-hung-up", "the SysOp hung up"},
      {"time-up", "the caller's time ran out"},
      {"signal-15", "signal 15 ended the door"},
      {"signal-", "signal-"},
      {"", ""},
      {"\x1b]2;owned\x07", "^[]2;owned^G"},
  };
  for (const auto& [how, words] : cases) EXPECT_EQ(endedWords(how), words) << how;
}

TEST(BoardRows, TheTableWithWhatTheDoorsSay) {
  const std::int64_t now = 1767225600;
  online::NodeLine free{1, {}, {"  1", "Waiting For A Call", "", "", ""}, std::nullopt};
  online::NodeLine ann{2, {}, {"  2", "Ann Smith", "33600", "Leiden", "Reading mail"}, std::nullopt};
  ann.record.userName = "Ann Smith";
  online::NodeLine noRecord{3, {}, {"  3", "Waiting For A Call", "", "", ""}, std::nullopt};
  std::map<int, DoorInfo> doors = {
      {2, {2, "Ann Smith", "/dev/ttyS0", "cp437", now - 3900, "root", now + 601, now - 200}},
      {3, {3, "Bob\x1b[2J", "stdio", "utf-8", now - 30, "", now - 5, 0}},
      {9, {9, "Past The Count", "telnet", "cp437", now, "", 0, 0}},
  };
  std::vector<NodeRow> rows = boardRows({free, ann, noRecord}, doors, now);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_FALSE(rows[0].occupied);
  EXPECT_FALSE(rows[0].door);
  EXPECT_EQ(rows[0].caller, "Waiting For A Call");
  const NodeRow& two = rows[1];
  EXPECT_EQ(two.caller, "Ann Smith");
  EXPECT_EQ(two.from, "Leiden");
  EXPECT_EQ(two.doing, "Reading mail");
  EXPECT_EQ(two.line, "ttyS0");
  EXPECT_EQ(two.on, "1:05");
  EXPECT_EQ(two.left, "11") << "a part of a minute is a minute";
  EXPECT_EQ(two.idle, "3");
  EXPECT_EQ(two.watchedBy, "root");
  // A door whose caller the BBS recorded nowhere is on line all the same; what it says is shown
  // with its control characters made visible.
  EXPECT_TRUE(rows[2].occupied);
  EXPECT_FALSE(rows[2].recorded) << "no message reaches him: the door's send asks the record";
  EXPECT_EQ(rows[2].caller, "Bob^[[2J");
  EXPECT_EQ(rows[2].left, "0");
  EXPECT_EQ(rows[2].idle, "0");
  EXPECT_EQ(rows[3].node, 9);
  EXPECT_EQ(rows[3].left, "") << "not known";
}

TEST(LogTail, TheLastLinesWithoutTheDateAndTheProcess) {
  testing::TempDir dir;
  LogTail log(dir.file("kivot.log"));
  EXPECT_TRUE(log.lastLines(4).empty()) << "no log yet";
  std::string lines;
  // More than the tail that is read: the first line there is cut, and left out.
  for (int i = 0; i < 2000; ++i)
    lines += "2026-12-31T22:40:" + std::to_string(10 + i % 50) +
             "+0100 kivot[4711] node 3 \"J\xC3\xB6rg\": sent to=" + std::to_string(i) + " lines=1\n";
  lines += "not a line of the door's\x1b[2J\n";
  dir.write("kivot.log", lines);
  std::vector<std::string> last = log.lastLines(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0], "22:40:58 node 3 \"J\x94rg\": sent to=1998 lines=1");
  EXPECT_EQ(last[1], "22:40:59 node 3 \"J\x94rg\": sent to=1999 lines=1");
  EXPECT_EQ(last[2], "not a line of the door's^[[2J");
  const std::size_t all = log.lastLines(5000).size();
  EXPECT_GT(all, 100u);
  EXPECT_LT(all, LogTail::kTailBytes / 60) << "no more than the tail holds";
}

TEST(LogTail, NeverThroughALink) {
  testing::TempDir dir;
  dir.write("secret", "2026-12-31T22:40:01+0100 kivot[1] node 1 \"A\": start\n");
  ASSERT_EQ(symlink(dir.file("secret").c_str(), dir.file("kivot.log").c_str()), 0);
  EXPECT_TRUE(LogTail(dir.file("kivot.log")).lastLines(4).empty());
}

TEST(OwnerWatch, TheEndOfAnOwnerProcessIsHeard) {
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  online::NodeLine owned{2, {}, {}, online::NodeOwner{child, 0, 0, "Ann"}};
  online::NodeLine timed{3, {}, {}, online::NodeOwner{0, 0, 1767225600, "Bob"}};
  OwnerWatch watch;
  EXPECT_FALSE(watch.watch({owned, timed}));
  EXPECT_TRUE(watch.complete());
  EXPECT_EQ(watch.firstExpiry(), 1767225600);
  std::vector<pollfd> fds;
  watch.addPollFds(fds);
  ASSERT_EQ(fds.size(), 1u);
  EXPECT_EQ(poll(fds.data(), fds.size(), 0), 0);
  EXPECT_FALSE(watch.serve(fds.data(), fds.size()));
  kill(child, SIGTERM);
  EXPECT_EQ(poll(fds.data(), fds.size(), 10000), 1);
  EXPECT_TRUE(watch.serve(fds.data(), fds.size()));
  fds.clear();
  watch.addPollFds(fds);
  EXPECT_TRUE(fds.empty()) << "an ended process is watched no more";
  waitpid(child, nullptr, 0);
  // Gone before it could be watched: a look is due at once.
  OwnerWatch late;
  EXPECT_TRUE(late.watch({owned}));
}

}  // namespace
}  // namespace kivot::spy
