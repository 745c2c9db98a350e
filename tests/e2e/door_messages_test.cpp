// Online messages between two real door instances on one BBS directory: node 3 writes to node 5,
// whose listing picks the message up by itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

int countOf(const std::string& text, std::string_view what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DoorMessages : public ::testing::Test, public DoorBbs {
 protected:
  DoorMessages() {
    setNode(3, "John Doe", 38400, "Espoo", 4);
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);
    dir.write("USERDOES.3", "Looking around\r\n");
    storeConfig();
  }
};

TEST_F(DoorMessages, NodeThreeWritesToNodeFive) {
  Program five(door(5, "ALICE WALKER"));
  Program three(door(3, "JOHN DOE"));
  ASSERT_TRUE(five.waitCaller(kPrompt));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  ASSERT_TRUE(five.waitCaller("> Looking around"));

  ASSERT_TRUE(startMessageTo(three, 5));
  // Node 5's listing shows what node 3 does meanwhile, at its next refresh.
  ASSERT_TRUE(five.waitCaller("> Sending Online Message To Alice Walker"));
  three.sendCaller("Hello Alice,\rsee you in the chat.\r\r");
  ASSERT_TRUE(three.waitCaller("Send Message (Y/n):"));
  three.sendCaller("Y");
  ASSERT_TRUE(three.waitCaller("Message Sent."));
  three.sendCaller("\r");
  ASSERT_TRUE(three.waitUntil([&] { return three.caller().rowText(21) == kPrompt; }));

  // The message arrives in pieces: wait for all of it, up to its stop.
  ASSERT_TRUE(five.waitUntil([&] {
    return five.caller().contains("Message from John Doe on node 3:") && five.caller().contains("Hello Alice,") &&
           five.caller().contains("see you in the chat.") && five.caller().contains("Press (Enter) To Continue:");
  })) << five.caller().text();
  EXPECT_FALSE(dir.exists("SEM/NODE5.RA"));
  five.sendCaller("\r");
  five.sendCaller("\r");
  ASSERT_TRUE(five.waitUntil([&] { return five.caller().rowText(21) == kPrompt; }));
  ASSERT_TRUE(five.waitCaller("> Looking around"));  // node 3's activity is back

  three.sendCaller("\r");
  five.sendCaller("\r");
  EXPECT_EQ(three.waitExit(), 0);
  EXPECT_EQ(five.waitExit(), 0);
}

TEST_F(DoorMessages, ControlKeysTypedIntoALineNeverArrive) {
  Program three(door(3, "JOHN DOE"));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  ASSERT_TRUE(startMessageTo(three, 5));
  three.sendCaller("a\x0b]258\x01"
                   "b\x1b[2Jc\x16\x01\x1f"
                   "d\r\rY\r");  // and Enter at the end
  ASSERT_TRUE(three.waitCallerBytes("Message Sent."));
  EXPECT_EQ(dir.read("SEM/NODE5.RA"), "\x0b]497 John Doe \x0b]496 3:\r\na]258b[2Jcd\r\n\r\n\x0b]258\x01\r\n");
  ASSERT_TRUE(three.waitUntil([&] { return three.caller().rowText(21) == kPrompt; }));
  three.sendCaller("\r");
  EXPECT_EQ(three.waitExit(), 0);
  EXPECT_EQ(dir.read("USERDOES.3"), "Looking around\r\n");
}

TEST_F(DoorMessages, TheActivityIsPutBackWhenTheCallerHangsUpWhileWriting) {
  Program three(door(3, "JOHN DOE"));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  three.sendCaller("S5\r");
  ASSERT_TRUE(three.waitCaller("Enter A Blank Line When Done."));
  EXPECT_EQ(dir.read("USERDOES.3"), "Sending Online Message To Alice Walker\r\n");
  three.hangUpCaller();
  EXPECT_EQ(three.waitExit(), 0);
  EXPECT_EQ(dir.read("USERDOES.3"), "Looking around\r\n");
}

TEST_F(DoorMessages, TheActivityIsPutBackWhenTheBbsEndsTheDoorBySignalWhileWriting) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Program three(door(3, "JOHN DOE"));
    ASSERT_TRUE(three.waitCaller(kPrompt));
    three.sendCaller("S5\r");
    ASSERT_TRUE(three.waitCaller("Enter A Blank Line When Done."));
    EXPECT_EQ(dir.read("USERDOES.3"), "Sending Online Message To Alice Walker\r\n");
    kill(three.pid(), sig);
    EXPECT_EQ(three.waitExit(), 128 + sig);
    EXPECT_EQ(dir.read("USERDOES.3"), "Looking around\r\n");
    EXPECT_FALSE(three.consoleInRawMode());
  }
}

// Killed at the last stop, the door has not deleted the messages: its next start shows them again,
// and deletes them once the caller has passed that stop.
TEST_F(DoorMessages, ADoorKilledWhileShowingMessagesShowsThemAgainAtItsNextStart) {
  dir.write("SEM/NODE5.RA", "\x0b]497 John Doe \x0b]496 3:\r\nDo not lose me\r\n\r\n\x0b]258\x01\r\n");
  auto stops = [](Program& p) {
    std::string text = p.caller().text();
    int n = 0;
    for (auto at = text.find("Press (Enter) To Continue:"); at != std::string::npos;
         at = text.find("Press (Enter) To Continue:", at + 1))
      ++n;
    return n;
  };
  {
    Program five(door(5, "ALICE WALKER"));
    ASSERT_TRUE(five.waitCaller("Do not lose me"));  // waiting at entry: shown with the first page
    ASSERT_TRUE(five.waitUntil([&] { return stops(five) == 1; }));
    five.sendCaller("\r");
    ASSERT_TRUE(five.waitUntil([&] { return stops(five) == 2; }));  // the last stop
    kill(five.pid(), SIGKILL);
    five.waitExit();
  }
  EXPECT_TRUE(dir.exists("SEM/NODE5.RA.CLAIMED"));
  Program again(door(5, "ALICE WALKER"));
  ASSERT_TRUE(again.waitCaller("Do not lose me"));
  ASSERT_TRUE(again.waitUntil([&] { return stops(again) == 1; }));
  again.sendCaller("\r");
  ASSERT_TRUE(again.waitUntil([&] { return stops(again) == 2; }));
  EXPECT_TRUE(dir.exists("SEM/NODE5.RA.CLAIMED"));
  again.sendCaller("\r");
  ASSERT_TRUE(again.waitUntil([&] { return again.caller().rowText(21) == kPrompt; }));
  EXPECT_FALSE(dir.exists("SEM/NODE5.RA.CLAIMED"));
  EXPECT_FALSE(dir.exists("SEM/NODE5.RA"));
  again.sendCaller("\r");
  EXPECT_EQ(again.waitExit(), 0);
}

// A writer that holds the file open while the door shows its first message: the second message,
// appended before the writer closes, comes in the same call, and nothing is shown twice.
TEST_F(DoorMessages, AHeldFilesLatePartArrivesInTheSameCallOnce) {
  const std::string first = "\x0b]497 John Doe \x0b]496 3:\r\nFirst part\r\n\r\n\x0b]258\x01\r\n";
  const std::string second = "\x0b]497 John Doe \x0b]496 3:\r\nSecond part\r\n\r\n\x0b]258\x01\r\n";
  int fd = ::open(dir.file("SEM/NODE5.RA").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  Program five(door(5, "ALICE WALKER"));
  ASSERT_TRUE(five.waitCaller("First part"));
  ASSERT_EQ(::write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(fd);
  five.sendCaller("\r");
  ASSERT_TRUE(five.waitUntil([&] { return countOf(five.caller().text(), "Press (Enter) To Continue:") == 2; }));
  five.sendCaller("\r");
  // Back in the listing the rest is shown at once: the writer has closed the file.
  ASSERT_TRUE(five.waitCaller("Second part", std::chrono::seconds(20))) << five.caller().text();
  EXPECT_FALSE(five.caller().contains("First part"));
  EXPECT_EQ(countOf(five.callerBytes(), "First part"), 1);
  EXPECT_EQ(countOf(five.callerBytes(), "Second part"), 1);
}

}  // namespace
}  // namespace kivot::e2e
