// Synchronet's own node messages: a message for a caller at Synchronet's menus goes to its message
// file and the node's record says one waits, under Synchronet's lock of that record; a caller in
// a door, a free node, a record locked for long or files that cannot be used leave it to NODE<n>.RA.
#include "online/bbs_node_messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace kivot::online {
namespace {

constexpr std::size_t kRecord = 15;

// ctrl/node.dab with these (status, action, misc) records, and an empty data/msgs/.
struct Synchronet {
  explicit Synchronet(const std::vector<std::array<std::uint8_t, 3>>& nodes) {
    dir.mkdir("ctrl");
    dir.mkdir("data/msgs");
    std::string bytes;
    for (const auto& n : nodes) {
      std::string record(kRecord, '\0');
      record[0] = static_cast<char>(n[0]);
      record[2] = static_cast<char>(n[1]);
      record[3] = 7;  // the user number, left as it is
      record[7] = static_cast<char>(n[2]);
      record[8] = 0x10;  // another misc bit, kept
      bytes += record;
    }
    dir.write("ctrl/node.dab", bytes);
  }
  std::unique_ptr<BbsNodeMessages> messages() const {
    return synchronetNodeMessages(dir.path() + "/ctrl/", dir.path() + "/data/");
  }
  std::string record(int node) const {
    return dir.read("ctrl/node.dab").substr(static_cast<std::size_t>(node - 1) * kRecord, kRecord);
  }
  testing::TempDir dir;
};

const std::vector<std::string> kLines = {"Hello", "there"};
const NodeMessage kMessage{"Ann Smith", 3, kLines};

TEST(SynchronetNodeMessages, ACallerAtTheMenusGetsItAtHisNextKey) {
  Synchronet bbs({{3, 0, 0}, {4, 1, 0}});  // in use at the main prompt; in use quietly, reading
  auto messages = bbs.messages();
  for (int node : {1, 2}) {
    SCOPED_TRACE(node);
    const std::string before = bbs.record(node);
    EXPECT_TRUE(messages->deliver(node, kMessage));
    std::string after = bbs.record(node);
    EXPECT_EQ(static_cast<std::uint8_t>(after[8]), 0x18) << "the node message bit (11) set, the others kept";
    after[8] = before[8];
    EXPECT_EQ(after, before) << "nothing else of the record changes";
  }
  const std::string text = "\r\n\x01n\x01h\x01"
                           "cMessage from Ann Smith on node 3:\x01n\r\nHello\r\nthere\r\n";
  EXPECT_EQ(bbs.dir.read("data/msgs/n001.msg"), text);
  EXPECT_TRUE(messages->deliver(1, kMessage));
  EXPECT_EQ(bbs.dir.read("data/msgs/n001.msg"), text + text) << "appended behind one not yet shown";
  EXPECT_EQ(messages->name(), "synchronet");
}

TEST(SynchronetNodeMessages, ElsewhereNodeRaCarriesIt) {
  Synchronet bbs({{3, 8, 0}, {0, 0, 0}, {5, 0, 0}});  // in a door; waiting for a call; offline
  auto messages = bbs.messages();
  const std::string before = bbs.dir.read("ctrl/node.dab");
  for (int node : {1, 2, 3, 4, 0}) EXPECT_FALSE(messages->deliver(node, kMessage)) << node;  // 4: no such node
  EXPECT_EQ(bbs.dir.read("ctrl/node.dab"), before);
  EXPECT_FALSE(bbs.dir.exists("data/msgs/n001.msg"));

  testing::TempDir empty;  // no node.dab
  EXPECT_FALSE(synchronetNodeMessages(empty.path() + "/", empty.path() + "/")->deliver(1, kMessage));
}

TEST(SynchronetNodeMessages, ARecordSynchronetHoldsLockedIsLeftToIt) {
  Synchronet bbs({{3, 0, 0}, {3, 0, 0}});
  const int fd = ::open(bbs.dir.file("ctrl/node.dab").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = kRecord;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);  // node 1, as Synchronet locks it
  auto messages = bbs.messages();
  EXPECT_FALSE(messages->deliver(1, kMessage));
  EXPECT_FALSE(bbs.dir.exists("data/msgs/n001.msg"));
  EXPECT_TRUE(messages->deliver(2, kMessage)) << "another node's record is not held";
  ::close(fd);
}

TEST(BbsNodeMessages, SynchronetIsKnownByTheDirectoriesItSetsForItsDoors) {
  std::map<std::string, std::string> env;
  auto lookup = [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(bbsNodeMessagesOf(lookup), nullptr);
  env["SBBSCTRL"] = "/sbbs/ctrl/";
  EXPECT_EQ(bbsNodeMessagesOf(lookup), nullptr);
  env["SBBSDATA"] = "/sbbs/data";
  auto messages = bbsNodeMessagesOf(lookup);
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(messages->name(), "synchronet");
}

}  // namespace
}  // namespace kivot::online
