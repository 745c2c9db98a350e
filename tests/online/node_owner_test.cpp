// Node records that name their owner: the owner file's line and the verdict on a record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "online/node_owner.h"
#include "platform/process_probe.h"
#include "tests/support/dead_pid.h"
#include "tests/support/temp_dir.h"

namespace kivot::online::test {
namespace {

TEST(NodeOwnerLine, RoundTripsAndRefusesWhatIsNoOwner) {
  NodeOwner owner{4711, 123456789, 1767225600, "Ann Smith", "bbs-a.example.org"};
  EXPECT_EQ(encodeOwnerLine(owner), "4711@bbs-a.example.org 123456789 1767225600 Ann Smith");
  EXPECT_EQ(decodeOwnerLine(encodeOwnerLine(owner)), owner);
  // A line of before machines were named: the same owner, of no machine named.
  owner.machine.clear();
  EXPECT_EQ(encodeOwnerLine(owner), "4711 123456789 1767225600 Ann Smith");
  EXPECT_EQ(decodeOwnerLine("4711 123456789 1767225600 Ann Smith"), owner);
  EXPECT_EQ(decodeOwnerLine("0 0 0  two blanks ")->name, " two blanks ");
  EXPECT_EQ(decodeOwnerLine("7@B_2 0 0 A@b c")->machine, "B_2");
  const std::string tooLong = "7@" + std::string(kMaxMachineName + 1, 'm') + " 0 0 A";
  for (const std::string line : {"", "4711", "4711 1 2", "4711 1 2 ", "-1 0 0 A", "x 0 0 A", "1  0 0 A", "1 0 9x A",
                                 "7@ 0 0 A", "@a 0 0 A", "7@a b 0 0 A", "7@a/b 0 0 A", "7@a@b 0 0 A", "7 0@a 0 A"})
    EXPECT_FALSE(decodeOwnerLine(line)) << '"' << line << '"';
  EXPECT_FALSE(decodeOwnerLine(tooLong));
}

// The owner line is the file's first line, and a short one: a longer line is no owner line, read
// as none, however the file goes on.
TEST(NodeOwnerLine, OnlyAShortFirstLineCounts) {
  const std::string line = "4711 0 0 Ann Smith";
  const std::string longest = "1 0 0 " + std::string(kMaxOwnerLine - 6, 'A');
  struct Case {
    std::string bytes;
    bool whole;
    bool counts;
  } cases[] = {
      {line + "\r\n", true, true},
      {line + "\n", true, true},
      {line + "\x1a", true, true},
      {line, true, true},                // no line end: the file ends there
      {line + "\r\nmore", false, true},  // what follows the line is never looked at
      {longest + "\r\n", false, true},   // the longest that counts, its end one byte past it
      {longest, true, true},
      {longest + "A\r\n", false, false},  // one byte more
      {std::string(kMaxOwnerLine + 1, 'A'), false, false},
      {"1 0 0 " + std::string(kMaxOwnerLine, 'A'), false, false},  // a file going on with no line end
      {"", true, false},
      {"\r\n" + line, true, false},
  };
  for (const Case& c : cases) {
    auto owner = ownerLineAtStart(c.bytes, c.whole);
    EXPECT_EQ(owner.has_value(), c.counts) << c.bytes.size() << " bytes: " << c.bytes.substr(0, 40);
  }
  EXPECT_EQ(ownerLineAtStart(line + "\r\n", true)->name, "Ann Smith");
}

// Whose owner files count: root's and those of USERON.BBS's owner; anyone else's is a stranger's.
// A file of gigabytes without a line end is read as far as the longest line, no further.
TEST(NodeOwnerFiles, OnlyRootAndTheRecordsOwnerAreBelieved) {
  if (::geteuid() != 0) GTEST_SKIP() << "gives files to other users: runs only as root";
  kivot::testing::TempDir dir;
  const std::string ra = dir.path() + "/";
  const std::string line = encodeOwnerLine({0, 0, 0, "Ann Smith"}) + "\r\n";
  constexpr uid_t kBbs = 4242, kStranger = 65534;
  for (int node : {1, 2, 3}) dir.write(ownerName(node), line);
  ASSERT_EQ(::chown(dir.file("OWNER.2").c_str(), kBbs, kBbs), 0);
  ASSERT_EQ(::chown(dir.file("OWNER.3").c_str(), kStranger, kStranger), 0);
  {
    std::ofstream sparse(dir.file("OWNER.4"));
    sparse.seekp(std::int64_t{1} << 32);
    sparse.put('x');
  }
  using Kind = OwnerFile::Kind;
  // No USERON.BBS: only root's count.
  EXPECT_EQ(OwnerFiles(ra).read(1).kind, Kind::Owner);
  EXPECT_EQ(OwnerFiles(ra).read(2).kind, Kind::Stranger);
  dir.write("USERON.BBS", std::string(NodeStatus::kSize, '\0'));
  ASSERT_EQ(::chown(dir.file("USERON.BBS").c_str(), kBbs, kBbs), 0);
  const OwnerFiles owners(ra);
  EXPECT_EQ(owners.trust().recordsOwner, kBbs);
  EXPECT_EQ(owners.read(1).kind, Kind::Owner);  // root's
  EXPECT_EQ(owners.read(2).kind, Kind::Owner);  // the records' owner's
  EXPECT_EQ(owners.read(2).owner.name, "Ann Smith");
  EXPECT_EQ(owners.read(3).kind, Kind::Stranger);
  EXPECT_EQ(owners.read(3).writer, kStranger);
  EXPECT_EQ(owners.read(4).kind, Kind::None);
  EXPECT_EQ(owners.read(5).kind, Kind::None);  // not there
  // Listed once, as the listing reads every node: the same verdicts.
  const files::DirectoryNames names(ra);
  const OwnerFiles listed(ra, &names);
  for (int node = 1; node <= 5; ++node) EXPECT_EQ(listed.read(node).kind, owners.read(node).kind) << node;
  // A stranger's lapsed owner frees no one.
  NodeStatus ann;
  ann.userName = "Ann Smith";
  dir.write("OWNER.3", encodeOwnerLine({0, 0, 1, "Ann Smith"}) + "\r\n");  // keeps its owner
  EXPECT_EQ(liveRecord(owners, 3, ann).userName, "Ann Smith");
}

TEST(NodeOwnerVerdict, ByNameTimeAndProcess) {
  NodeStatus ann;
  ann.userName = "Ann Smith";
  NodeStatus bob;
  bob.userName = "Bob";
  bool gone = false;
  OwnerChecks checks{[] { return std::int64_t{1000}; }, [&](long, std::uint64_t) { return gone; }, "bbs-a"};
  struct Case {
    NodeOwner owner;
    NodeStatus record;
    bool processGone;
    OwnerVerdict verdict;
  };
  const Case cases[] = {
      {{42, 0, 0, "Ann Smith", ""}, ann, false, OwnerVerdict::Live},
      {{42, 0, 0, "Ann Smith", ""}, ann, true, OwnerVerdict::Ended},
      {{0, 0, 1001, "Ann Smith", ""}, ann, false, OwnerVerdict::Live},
      {{0, 0, 1000, "Ann Smith", ""}, ann, false, OwnerVerdict::Expired},
      {{42, 0, 2000, "Ann Smith", ""}, ann, true, OwnerVerdict::Ended},
      // This machine's by its name, whatever its case.
      {{42, 0, 0, "Ann Smith", "bbs-a"}, ann, true, OwnerVerdict::Ended},
      {{42, 0, 0, "Ann Smith", "BBS-A"}, ann, true, OwnerVerdict::Ended},
      // Another machine's process means nothing here: only its time can run out.
      {{42, 0, 0, "Ann Smith", "bbs-b"}, ann, true, OwnerVerdict::Live},
      {{42, 0, 1001, "Ann Smith", "bbs-b"}, ann, true, OwnerVerdict::Live},
      {{42, 0, 1000, "Ann Smith", "bbs-b"}, ann, true, OwnerVerdict::Expired},
      // Written by someone else since (RemoteAccess, a set without an owner), or free already.
      {{42, 0, 0, "Ann Smith", ""}, bob, true, OwnerVerdict::NotOwned},
      {{42, 0, 1, "Ann Smith", ""}, NodeStatus{}, true, OwnerVerdict::NotOwned},
  };
  for (const Case& c : cases) {
    gone = c.processGone;
    EXPECT_EQ(judgeOwner(c.owner, c.record, checks), c.verdict)
        << encodeOwnerLine(c.owner) << " / " << c.record.userName;
  }
}

TEST(ProcessProbe, RunningEndedAndReusedNumbers) {
  const long self = static_cast<long>(::getpid());
  auto start = processStartTicks(self);
  ASSERT_TRUE(start);
  EXPECT_FALSE(processGone(self, *start));
  EXPECT_FALSE(processGone(self, 0));
  EXPECT_TRUE(processGone(self, *start + 1)) << "the number of a process that started at another moment";
  EXPECT_TRUE(processGone(kivot::testing::deadPid(), 0));
  EXPECT_FALSE(processGone(1, 0)) << "another user's process still runs";
}

}  // namespace
}  // namespace kivot::online::test
