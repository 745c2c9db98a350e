// Sending an online message from the listing: the destination prompt and its refusals, the
// message editor, the confirmation, the bytes appended to NODE<n>.RA and the own activity file.
#include "door/send_message.h"

#include <filesystem>

#include "door/message_file.h"
#include "door/send_message.h"
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

class SendTest : public DoorTest {
 protected:
  SendTest() {
    setNode(3, user("John Doe", 2400, "Espoo", 4));
    setNode(5, user("Alice Walker", 9600, "Helsinki", 1));
    setNode(7, user("Bob", 300, "Oulu", 1));
  }
  // The caller's keys from the listing on: S, then `keys`, then Enter at the listing to leave.
  int send(const std::string& keys) {
    callerTypesAt(1000, "S" + keys);
    callerTypesAt(30000, "\r");
    return run();
  }
  std::string messageFile(int node) {
    return dir.exists("SEM/NODE" + std::to_string(node) + ".RA") ? dir.read("SEM/NODE" + std::to_string(node) + ".RA")
                                                                 : "";
  }
  static std::string message(const std::vector<std::string>& body) { return encodeMessage("John Doe", 3, body); }
};

TEST_F(SendTest, DestinationEntries) {
  EXPECT_EQ(destinationFrom("5"), 5);
  EXPECT_EQ(destinationFrom(" 007"), 7);
  EXPECT_EQ(destinationFrom("255"), 255);
  for (const char* abort : {"0", "", "abc", "  "}) EXPECT_EQ(destinationFrom(abort), 0) << abort;
  for (const char* again : {"256", "-3", "1.5", "999"}) EXPECT_EQ(destinationFrom(again), -1) << again;
}

TEST_F(SendTest, TwoLinesToNodeFiveAndTheActivityMeanwhile) {
  dir.write("USERDOES.3", "Reading the news\r\n");
  std::string during;
  callerTypesAt(1000, "S5\rHello there\rsecond line\r");
  at(2000, [&] { during = dir.read("USERDOES.3"); });
  callerTypesAt(3000, "\rY\r");
  callerTypesAt(4000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(during, "Sending Online Message To Alice Walker\r\n");
  EXPECT_EQ(messageFile(5), message({"Hello there", "second line", ""}));
  EXPECT_EQ(dir.read("USERDOES.3"), "Reading the news\r\n");
  std::string sent = fake.comm.sent;
  for (const char* text : {"Destination Node: ", "Enter Your Message Below.  Maximum Of 20 Lines And 70",
                           "Characters Per Line.  Enter A Blank Line When Done.", " 1 ", ": ", " 2 ",
                           "Send Message (Y/n): ", "Message Sent.", "Press (Enter) To Continue: "})
    EXPECT_NE(sent.find(text), std::string::npos) << text;
}

// What the file system will not take for a while (here a second name that stays) fails the send:
// one line to the caller, nothing written, the activity put back, and the call goes on.
TEST_F(SendTest, AMessageTheFileSystemWillNotTakeIsAFailedSendNotTheEnd) {
  dir.write("SEM/NODE5.RA", "waiting\r\n");
  std::filesystem::create_hard_link(dir.file("SEM/NODE5.RA"), dir.file("SEM/NODE5.LNK"));
  dir.write("USERDOES.3", "Reading the news\r\n");
  int tries = 0;
  delivery.totalMs = 100;
  delivery.pause = [&](int) { ++tries; };
  std::vector<std::string> screen;
  callerTypesAt(1000, "S5\rHello there\r\rY");
  snapshotAt(2000, screen);
  callerTypesAt(3000, "\r");
  std::vector<std::string> listing;
  snapshotAt(4000, listing);
  callerTypesAt(5000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_GT(tries, 1);
  EXPECT_EQ(messageFile(5), "waiting\r\n");
  EXPECT_EQ(dir.read("USERDOES.3"), "Reading the news\r\n");
  EXPECT_EQ(fake.comm.sent.find("Message Sent."), std::string::npos);
  std::string shown;
  for (const std::string& r : screen) shown += r + "\n";
  EXPECT_NE(shown.find("Message Could Not Be Delivered.\n\nPress (Enter) To Continue:"), std::string::npos) << shown;
  EXPECT_EQ(listing[20], "(S)end Message To Node, (Enter) To Continue:") << "back in the listing";
}

TEST_F(SendTest, ASemaphoreDirectoryWrittenWithoutItsSeparatorStillGetsTheMessage) {
  config.setSemaphorePath(dir.path() + "/SEM");
  callerTypesAt(1000, "S5\rHi\r\rY\r");
  callerTypesAt(3000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(messageFile(5), message({"Hi", ""}));
  EXPECT_FALSE(dir.exists("SEMNODE5.RA"));
}

// A BBS whose own node messages reach a caller at its menus takes the message where it can; where
// it cannot (the caller is in a door), NODE<n>.RA carries it as ever. Never both.
class RecordingNodeMessages final : public online::BbsNodeMessages {
 public:
  explicit RecordingNodeMessages(bool takes) : takes_(takes) {}
  bool deliver(int node, const online::NodeMessage& message) override {
    delivered.push_back(std::to_string(node) + " " + std::string(message.senderName) + "/" +
                        std::to_string(message.senderNode) + " " + std::to_string(message.lines.size()));
    return takes_;
  }
  std::string_view name() const override { return "testbbs"; }
  std::vector<std::string> delivered;

 private:
  bool takes_;
};

TEST_F(SendTest, TheBbssOwnNodeMessagesCarryItWhereTheyCan) {
  for (bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "the BBS takes it" : "NODE5.RA carries it");
    std::filesystem::remove(dir.file("SEM/NODE5.RA"));
    auto bbs = std::make_shared<RecordingNodeMessages>(takes);
    nodeMessages = bbs;
    EXPECT_EQ(send("5\rHello\rthere\r\rY\r\r"), 0);
    EXPECT_EQ(bbs->delivered, std::vector<std::string>{"5 John Doe/3 2"});
    EXPECT_EQ(messageFile(5), takes ? "" : message({"Hello", "there", ""}));
  }
}

TEST_F(SendTest, AbortsTouchNothing) {
  for (const char* entry : {"0\r", "\r", "abc\r"}) {
    fake.comm.takeSent();
    EXPECT_EQ(send(entry), 0);
    EXPECT_FALSE(dir.exists("USERDOES.3")) << entry;
    EXPECT_EQ(messageFile(5), "");
  }
}

TEST_F(SendTest, OutOfRangeAsksAgainAndLeadingZerosAreDropped) {
  EXPECT_EQ(send("256\r-3\r007\rHi\r\r\r\r"), 0);
  std::string sent = fake.comm.sent;
  std::string range = "Destination Node Must Be Between 1 And 255, Or 0 To Abort.";
  EXPECT_NE(sent.find(range), std::string::npos);
  EXPECT_NE(sent.find(range, sent.find(range) + 1), std::string::npos);
  EXPECT_EQ(messageFile(7), message({"Hi", ""}));
}

TEST_F(SendTest, NoOneOnThatNode) {
  EXPECT_EQ(send("4\rx"), 0);
  EXPECT_NE(fake.comm.sent.find("There Is No One On That Node.\r\n\r\nPress Any Key To Continue: "), std::string::npos);
  EXPECT_FALSE(dir.exists("USERDOES.3"));
  EXPECT_EQ(messageFile(4), "");
}

TEST_F(SendTest, ConfirmationKeys) {
  struct Case {
    const char* key;
    bool sent;
  } cases[] = {{"\r", true}, {"Y", true}, {"y", true}, {"q", true}, {"N", false}, {"n", false}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("SEM/NODE5.RA"));
    fake.comm.takeSent();
    EXPECT_EQ(send(std::string("5\rx\r\r") + c.key + "\r"), 0);
    EXPECT_EQ(messageFile(5), c.sent ? message({"x", ""}) : "") << c.key;
    EXPECT_NE(fake.comm.sent.find(c.sent ? "Message Sent." : "Message Aborted."), std::string::npos) << c.key;
  }
}

TEST_F(SendTest, EditorLinesAndKeys) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line" + std::to_string(i) + "\r";
  std::vector<std::string> twentyBody;
  for (int i = 1; i <= 20; ++i) twentyBody.push_back("line" + std::to_string(i));
  twentyBody.emplace_back();
  struct Case {
    const char* name;
    std::string typed;
    std::vector<std::string> body;
  } cases[] = {
      {"blank first line", "\r", {""}},
      {"three lines", "a\rb\rc\r\r", {"a", "b", "c", ""}},
      {"twenty lines", twenty, twentyBody},
      {"71st character", std::string(75, 'x') + "\r\r", {std::string(70, 'x'), ""}},
      {"backspace", "\babc\b\bd\r\r", {"ad", ""}},
      {"controls",
       "a\x0b"
       "b\x01"
       "c\x1b"
       "d\x16"
       "e\x07\xb0\r\r",
       {"abcde\xb0", ""}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("SEM/NODE5.RA"));
    EXPECT_EQ(send("5\r" + c.typed + "Y\r"), 0) << c.name;
    EXPECT_EQ(messageFile(5), message(c.body)) << c.name;
  }
}

TEST_F(SendTest, LocalExtendedKeysAreIgnoredInTheEditor) {
  callerTypesAt(1000, "S5\rab");
  at(1500, [&] {
    fake.keys().pressScan(scan::kUp);
    fake.keys().pressScan(scan::kF1);
  });
  callerTypesAt(2000, "c\r\rY\r");
  callerTypesAt(9000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(messageFile(5), message({"abc", ""}));
}

TEST_F(SendTest, ActivityPutBackWhenTheCallEndsWhileComposing) {
  dir.write("USERDOES.3", "Reading the news\r\n");
  callerTypesAt(1000, "S5\rHello");
  at(2000, [&] { fake.comm.lost = true; });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read("USERDOES.3"), "Reading the news\r\n");
  EXPECT_EQ(messageFile(5), "");
}

TEST_F(SendTest, AnActivityFileThatWasNotThereIsRemovedAgain) {
  bool during = false;
  callerTypesAt(1000, "S5\rHi\r");
  at(2000, [&] { during = dir.exists("USERDOES.3"); });
  callerTypesAt(3000, "\rY\r");
  callerTypesAt(5000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(during);
  EXPECT_FALSE(dir.exists("USERDOES.3"));
}

TEST_F(SendTest, WithoutANodeNumberSendingSaysWhyAndNoMessageFileIsLookedFor) {
  std::string chain;
  for (int n = 1; n <= 32; ++n)
    chain += (n == 3    ? std::string("JOHN DOE")
              : n == 21 ? std::string("1")
              : n == 16 ? std::string("3600")
                        : "x") +
             "\r\n";
  dir.write("CHAIN.TXT", chain);
  dir.write("SEM/NODE.RA", encodeMessage("X", 1, {""}));
  dir.write("SEM/NODE0.RA", encodeMessage("X", 1, {""}));
  callerTypesAt(1000, "S");
  callerTypesAt(2000, "x");
  callerTypesAt(8000, "\r");
  EXPECT_EQ(run("CHAIN.TXT"), 0);
  EXPECT_NE(fake.comm.sent.find("Online Messages Need A Node Number, And This Drop File Gives None."),
            std::string::npos);
  EXPECT_EQ(fake.comm.sent.find("Destination Node: "), std::string::npos);
  EXPECT_TRUE(dir.exists("SEM/NODE.RA"));
  EXPECT_TRUE(dir.exists("SEM/NODE0.RA"));
  EXPECT_EQ(fake.comm.sent.find("Message from"), std::string::npos);
}

}  // namespace
}  // namespace kivot::door::test
