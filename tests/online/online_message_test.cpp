// An online message from a writer other than the door's editor: the text taken as the editor would
// have taken it, and the delivery that, like the door's send, goes only to a node someone is on.
#include "online/online_message.h"

#include <gtest/gtest.h>

#include "files/record_file.h"
#include "formats/node_status.h"
#include "tests/support/dead_pid.h"
#include "tests/support/temp_dir.h"

namespace kivot::online {
namespace {

TEST(MessageBody, TakenAsTheEditorWouldHaveTakenIt) {
  const std::string seventy(70, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one line", "going down in five minutes", {"going down in five minutes", ""}},
      {"each line end a line", "one\r\ntwo\nthree\rfour", {"one", "two", "three", "four", ""}},
      {"inner blank lines kept, trailing ones left out", "a\n\nb\n\n \n", {"a", "", "b", ""}},
      {"controls blanked", "tab\there\x1b[2J\x07", {"tab here [2J", ""}},
      {"seventy characters fit", seventy, {seventy, ""}},
      {"wrapped at the last blank",
       std::string(60, 'a') + " " + std::string(20, 'b'),
       {std::string(60, 'a'), std::string(20, 'b'), ""}},
      {"a blank just past the width breaks there", seventy + " next", {seventy, "next", ""}},
      {"cut where no blank is", std::string(75, 'c'), {std::string(70, 'c'), std::string(5, 'c'), ""}},
      {"twenty lines", std::string(19, '\n') + "last",
       [] {
         std::vector<std::string> l(19, "");
         l.push_back("last");
         l.push_back("");
         return l;
       }()},
  };
  for (const Case& c : cases) {
    MessageBody body = messageBodyOf(c.text);
    EXPECT_EQ(body.problem, "") << c.what;
    EXPECT_EQ(body.lines, c.lines) << c.what;
  }
}

TEST(MessageBody, NothingOrTooMuchIsRefused) {
  for (const char* empty : {"", "   ", "\n\n", "\x1b\x07"}) {
    MessageBody body = messageBodyOf(empty);
    EXPECT_EQ(body.problem, "the message is empty") << '"' << empty << '"';
    EXPECT_TRUE(body.lines.empty());
  }
  // Wrapping counts: 15 lines of 100 characters are 30 of the editor's.
  std::string long15;
  for (int i = 0; i < 15; ++i) long15 += std::string(49, 'w') + " " + std::string(50, 'v') + "\n";
  for (const std::string& text : {std::string(20, '\n') + "x", long15}) {
    MessageBody body = messageBodyOf(text);
    EXPECT_NE(body.problem.find("20 is the most a message takes"), std::string::npos) << body.problem;
    EXPECT_TRUE(body.lines.empty());
  }
}

class Delivering : public ::testing::Test {
 protected:
  Delivering() { dir.mkdir("SEM"); }
  MessagePlaces places() const { return {dir.path() + "/", dir.path() + "/SEM/"}; }
  void setNode(int node, const std::string& name) {
    NodeStatus s;
    s.userName = name;
    s.nodeNumber = node;
    files::RecordFile(dir.file("USERON.BBS"), NodeStatus::kSize).write(node, s.encode());
  }
  kivot::testing::TempDir dir;
};

TEST_F(Delivering, ToANodeSomeoneIsOnAppendsOneWholeMessage) {
  setNode(3, "Ann Smith");
  const OutgoingMessage first{std::string(kSysopSender), kSysopNode, {"first", ""}}, second{"Bob", 4, {"second", ""}};
  EXPECT_EQ(deliverMessage(places(), 3, first), "Ann Smith");
  EXPECT_EQ(deliverMessage(places(), 3, second), "Ann Smith");
  EXPECT_EQ(dir.read("SEM/NODE3.RA"),
            encodeMessage("SysOp", 0, {"first", ""}) + encodeMessage("Bob", 4, {"second", ""}));
  EXPECT_EQ(encodeMessage("SysOp", 0, {"first", ""}), "\x0b]497 SysOp \x0b]496 0:\r\nfirst\r\n\r\n\x0b]258\x01\r\n");
}

// Where the BBS's own node messages take a message (a caller at its menus), no NODE<n>.RA is
// written; where they decline (a door runs on the node), NODE<n>.RA carries it as ever.
TEST_F(Delivering, TheBbsOwnNodeMessagesComeFirst) {
  struct Bbs final : BbsNodeMessages {
    bool deliver(int node, const NodeMessage& message) override {
      taken.push_back(std::to_string(node) + ":" + std::string(message.senderName) + ":" +
                      std::to_string(message.lines.size()));
      return node == 3;
    }
    std::string_view name() const override { return "test"; }
    std::vector<std::string> taken;
  } bbs;
  setNode(3, "Ann Smith");
  setNode(4, "Bob Jones");
  MessagePlaces to = places();
  to.bbs = &bbs;
  const OutgoingMessage message{"SysOp", 0, {"one", "two", ""}};
  EXPECT_EQ(deliverMessage(to, 3, message), "Ann Smith");
  EXPECT_EQ(deliverMessage(to, 4, message), "Bob Jones");
  EXPECT_EQ(bbs.taken, (std::vector<std::string>{"3:SysOp:2", "4:SysOp:2"})) << "the typed lines alone";
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
  EXPECT_EQ(dir.read("SEM/NODE4.RA"), encodeMessage("SysOp", 0, {"one", "two", ""}));
}

TEST_F(Delivering, AFreeNodeGetsNothing) {
  const OutgoingMessage message{"SysOp", 0, {"hello", ""}};
  EXPECT_EQ(deliverMessage(places(), 3, message), std::nullopt) << "no USERON.BBS at all";
  EXPECT_FALSE(dir.exists("USERON.BBS")) << "nothing of the BBS's is made by a delivery";
  setNode(2, "Ann Smith");
  EXPECT_EQ(deliverMessage(places(), 3, message), std::nullopt) << "past the last record";
  setNode(3, "");
  EXPECT_EQ(deliverMessage(places(), 3, message), std::nullopt) << "an empty record";
  // A caller whose owner process has ended is gone, as the listing says.
  setNode(4, "Gone Caller");
  dir.write("OWNER.4", std::to_string(kivot::testing::deadPid()) + " 0 0 Gone Caller\r\n");
  EXPECT_EQ(deliverMessage(places(), 4, message), std::nullopt);
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
  EXPECT_FALSE(dir.exists("SEM/NODE4.RA"));
}

}  // namespace
}  // namespace kivot::online
