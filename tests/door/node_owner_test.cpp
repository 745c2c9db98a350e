// Node records that name their owner: the owner file's line, the verdict on a record, and the
// listing showing a node whose owner has ended as free while RemoteAccess's own records stay.
#include <unistd.h>

#include "door/node_owner.h"
#include "platform/process_probe.h"
#include "tests/door/door_fixture.h"
#include "tests/support/dead_pid.h"

namespace kivot::door::test {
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
  const NodeStatus nobody;
  // Every owner is Ann Smith's: the process (0: none) and when the record runs out (0: never).
  struct Case {
    long pid;
    std::int64_t until;
    const NodeStatus& record;
    bool processGone;
    OwnerVerdict verdict;
  };
  const Case cases[] = {
      {42, 0, ann, false, OwnerVerdict::Live},
      {42, 0, ann, true, OwnerVerdict::Ended},
      {0, 1001, ann, false, OwnerVerdict::Live},
      {0, 1000, ann, false, OwnerVerdict::Expired},
      {42, 2000, ann, true, OwnerVerdict::Ended},
      // Written by someone else since (RemoteAccess, a set without an owner), or free already.
      {42, 0, bob, true, OwnerVerdict::NotOwned},
      {42, 1, nobody, true, OwnerVerdict::NotOwned},
  };
  for (const Case& c : cases) {
    gone = c.processGone;
    const NodeOwner owner{c.pid, 0, c.until, "Ann Smith"};
    EXPECT_EQ(judgeOwner(owner, c.record, checks), c.verdict) << encodeOwnerLine(owner) << " / " << c.record.userName;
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

class OwnedNodeListing : public DoorTest {};

TEST_F(OwnedNodeListing, ANodeWhoseOwnerEndedIsListedFreeAndOthersStay) {
  setNode(1, user("Ann Smith"));    // owner gone
  setNode(2, user("Bob Jones"));    // owner runs
  setNode(4, user("Ra Caller"));    // RemoteAccess's own: no owner file
  setNode(5, user("Cy Newcomer"));  // an owner file left by the node's last caller
  dir.write("OWNER.1", encodeOwnerLine({kivot::testing::deadPid(), 0, 0, "Ann Smith"}) + "\r\n");
  dir.write("OWNER.2", encodeOwnerLine({static_cast<long>(::getpid()), 0, 0, "Bob Jones"}) + "\r\n");
  dir.write("OWNER.5", encodeOwnerLine({kivot::testing::deadPid(), 0, 0, "Old Caller"}) + "\r\n");
  std::vector<std::string> shown;
  snapshotAt(1000, shown);
  callerTypesAt(2000, "\r");
  EXPECT_EQ(run(), 0);
  const std::string screen = [&] {
    std::string all;
    for (const std::string& r : shown) all += r + "\n";
    return all;
  }();
  EXPECT_EQ(screen.find("Ann Smith"), std::string::npos) << screen;
  for (const char* listed : {"Bob Jones", "Ra Caller", "Cy Newcomer"})
    EXPECT_NE(screen.find(listed), std::string::npos) << listed;
  // Listed as free, but nothing is written: the files stay for the sweep.
  EXPECT_TRUE(dir.exists("OWNER.1"));
  EXPECT_EQ(readOneNodeRecord(dir.file("USERON.BBS"), 1).userName, "Ann Smith");
}

TEST_F(OwnedNodeListing, AMessageToANodeWhoseOwnerEndedFindsNoOne) {
  setNode(1, user("Ann Smith"));
  dir.write("OWNER.1", encodeOwnerLine({0, 0, 1, "Ann Smith"}) + "\r\n");  // ran out in 1970
  callerTypesAt(1000, "S1\r");
  callerTypesAt(2000, " ");
  callerTypesAt(3000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fake.comm.sent.find("There Is No One On That Node."), std::string::npos);
  EXPECT_FALSE(dir.exists("SEM/NODE1.RA"));
}

}  // namespace
}  // namespace kivot::door::test
