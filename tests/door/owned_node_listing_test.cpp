// The listing shows a node whose owner has ended as free while RemoteAccess's own records stay, and
// a message to such a node finds no one.
#include <unistd.h>

#include "online/node_owner.h"
#include "tests/door/door_fixture.h"
#include "tests/support/dead_pid.h"

namespace kivot::door::test {
namespace {

using online::encodeOwnerLine;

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
