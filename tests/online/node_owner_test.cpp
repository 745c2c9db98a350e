// Node records that name their owner: the owner file's line and the verdict on a record.
#include <gtest/gtest.h>
#include <unistd.h>

#include "online/node_owner.h"
#include "platform/process_probe.h"
#include "tests/support/dead_pid.h"

namespace kivot::online::test {
namespace {

TEST(NodeOwnerLine, RoundTripsAndRefusesWhatIsNoOwner) {
  NodeOwner owner{4711, 123456789, 1767225600, "Ann Smith"};
  EXPECT_EQ(encodeOwnerLine(owner), "4711 123456789 1767225600 Ann Smith");
  EXPECT_EQ(decodeOwnerLine(encodeOwnerLine(owner)), owner);
  EXPECT_EQ(decodeOwnerLine("0 0 0  two blanks ")->name, " two blanks ");
  for (const char* line : {"", "4711", "4711 1 2", "4711 1 2 ", "-1 0 0 A", "x 0 0 A", "1  0 0 A", "1 0 9x A"})
    EXPECT_FALSE(decodeOwnerLine(line)) << '"' << line << '"';
}

TEST(NodeOwnerVerdict, ByNameTimeAndProcess) {
  NodeStatus ann;
  ann.userName = "Ann Smith";
  NodeStatus bob;
  bob.userName = "Bob";
  bool gone = false;
  OwnerChecks checks{[] { return std::int64_t{1000}; }, [&](long, std::uint64_t) { return gone; }};
  struct Case {
    NodeOwner owner;
    NodeStatus record;
    bool processGone;
    OwnerVerdict verdict;
  };
  const Case cases[] = {
      {{42, 0, 0, "Ann Smith"}, ann, false, OwnerVerdict::Live},
      {{42, 0, 0, "Ann Smith"}, ann, true, OwnerVerdict::Ended},
      {{0, 0, 1001, "Ann Smith"}, ann, false, OwnerVerdict::Live},
      {{0, 0, 1000, "Ann Smith"}, ann, false, OwnerVerdict::Expired},
      {{42, 0, 2000, "Ann Smith"}, ann, true, OwnerVerdict::Ended},
      // Written by someone else since (RemoteAccess, a set without an owner), or free already.
      {{42, 0, 0, "Ann Smith"}, bob, true, OwnerVerdict::NotOwned},
      {{42, 0, 1, "Ann Smith"}, NodeStatus{}, true, OwnerVerdict::NotOwned},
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
