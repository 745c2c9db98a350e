// Chat: who typed what, in which colour, the word wrap at column 80, and what ends it.

#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

const std::string kChatStart = "\r\n\x1b[1;37;40mSysOp breaking in for a chat:\r\n\r\n";
const std::string kChatEnd = "\x1b[1;37;40mSysOp Chat Mode Ended.\r\n\r\n";
const std::string kSysop = "\x1b[1;33;40m";
const std::string kCaller = "\x1b[0;36;40m";

class ChatTest : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start());
    fake.comm.takeSent();
  }
  // Both sides type at whole seconds after the chat starts.
  void sysopAt(int second, std::string keys) {
    fake.waiter.after(second * 1000, [this, keys = std::move(keys)] { fake.keys().type(keys); });
  }
  void sysopAltAt(int second, std::uint8_t scan) {
    fake.waiter.after(second * 1000, [this, scan] { fake.keys().pressAlt(scan); });
  }
  void callerAt(int second, std::string bytes) {
    fake.waiter.after(second * 1000, [this, bytes = std::move(bytes)] { fake.comm.callerTypes(bytes); });
  }
  // What the caller received between the chat's opening and closing lines; what came after the
  // closing line (the screen drawn again) is left in `afterChat`.
  std::string chatted() {
    std::string sent = fake.comm.takeSent();
    EXPECT_EQ(sent.substr(0, kChatStart.size()), kChatStart);
    const auto end = sent.rfind(kChatEnd);
    if (sent.size() < kChatStart.size() + kChatEnd.size() || end == std::string::npos) return "<chat did not end>";
    afterChat = sent.substr(end + kChatEnd.size());
    return sent.substr(kChatStart.size(), end - kChatStart.size());
  }
  std::string afterChat;
};

TEST_F(ChatTest, AltCStartsChatAndColoursSwitchOncePerChangeOfTypist) {
  fake.keys().pressAlt(scan::kAltC);
  callerAt(1, "ab");
  sysopAt(2, "cd");
  callerAt(3, "e");
  sysopAt(4, "\x1b");
  sysopAt(5, "q");
  EXPECT_EQ(driver.waitForKey(), "q");
  EXPECT_EQ(chatted(), kCaller + "ab" + kSysop + "cd" + kCaller + "e" + kSysop);
  // The key reached the door; the caller's screen (the cleared screen of the start) comes back at
  // the door's next step.
  EXPECT_EQ(afterChat, "");
  EXPECT_EQ(driver.getKey(), "");
  EXPECT_EQ(fake.comm.takeSent(), "\x1b[0m\x1b[2J\x1b[H\x1b[1;1H");
  EXPECT_EQ(driver.tables().num(16), 0);
}

TEST_F(ChatTest, ChatDiscardsWhatWasTypedBeforeIt) {
  fake.comm.callerTypes("old");
  fake.keys().type("old");
  sysopAt(1, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(), kSysop);
}

TEST_F(ChatTest, ShowsTheHintOnTheLocalScreenOnly) {
  sysopAt(1, "\x1b");
  driver.chat();
  EXPECT_EQ(fake.comm.sent.find("ESC to End Chat Mode"), std::string::npos);
  EXPECT_EQ(row(3).substr(0, 22), "\xfe ESC to End Chat Mode");
}

TEST_F(ChatTest, OnlyTheSysopsEscEndsChatAndAltCIsIgnoredDuringIt) {
  const std::int32_t began = driverClock();
  callerAt(1, "\x1b");
  callerAt(2, "\x1b[A");
  sysopAltAt(3, scan::kAltC);
  fake.waiter.after(4 * 1000, [&] { EXPECT_EQ(driver.tables().num(16), 1); });
  sysopAt(5, "\x1b");
  driver.chat();
  EXPECT_GE(driverClock() - began, 5);
  EXPECT_EQ(chatted(), kCaller + "[A" + kSysop);
}

TEST_F(ChatTest, WordWrapsAtColumn80) {
  const std::string line = std::string(74, 'x') + " word";  // 79 characters, ending in a word
  sysopAt(1, line + "z");
  sysopAt(2, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(), kSysop + line + "\b \b\b \b\b \b\b \b" + "\r\nwordz");
  // The chat's opening lines end on row 5.
  EXPECT_EQ(row(5), std::string(74, 'x') + std::string(6, ' '));
  EXPECT_EQ(row(6).substr(0, 5), "wordz");
}

TEST_F(ChatTest, EightyCharactersWithoutABlankStartAnEmptyLine) {
  sysopAt(1, std::string(80, 'x'));
  sysopAt(2, std::string(79, 'y') + "z");  // the buffer restarted: another 80 before the next break
  sysopAt(3, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(), kSysop + std::string(80, 'x') + std::string(79, 'y') + "z");
}

TEST_F(ChatTest, CarriageReturnAndBackspace) {
  sysopAt(1, "\b");  // nothing to erase: nothing sent
  sysopAt(2, "ab\b");
  callerAt(3, "c\x7f"
              "d");                                                // the caller's DEL erases too
  sysopAt(4, std::string(60, 'x') + "\r" + std::string(60, 'y'));  // CR starts a fresh line buffer
  sysopAt(5, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(),
            kSysop + "ab\b \b" + kCaller + "c\b \bd" + kSysop + std::string(60, 'x') + "\r\n" + std::string(60, 'y'));
}

TEST_F(ChatTest, HoldingAltTypesNothing) {
  sysopAt(1, "a");
  sysopAltAt(2, 37);  // Alt-K, no command
  sysopAt(3, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(), kSysop + "a");
}

TEST_F(ChatTest, LocalKeysWithoutCharactersAreIgnored) {
  fake.waiter.after(1000, [&] { fake.keys().pressScan(scan::kUp); });
  sysopAt(2, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(), kSysop);
}

TEST_F(ChatTest, NoInactivityLimitButTheClockRunsAndEachPassBlocks) {
  const int waitsBefore = fake.waiter.waits;
  sysopAt(400, "\x1b");
  driver.chat();
  EXPECT_EQ(chatted(), kSysop);
  EXPECT_EQ(row(25).substr(71), " 54 min. ");       // 3600 - 1 - 400 seconds left
  EXPECT_LE(fake.waiter.waits - waitsBefore, 420);  // about one a driver second
}

TEST_F(ChatTest, LostCarrierEndsAChat) {
  fake.waiter.after(3000, [&] { fake.comm.lost = true; });
  EXPECT_EQ(endsWith([&] { driver.chat(); }), 0);
  EXPECT_EQ(fake.console.notes.front(), "No Carrier, Communication Lost.");
}

TEST_F(ChatTest, AltXEndsTheDoorFromChat) {
  sysopAltAt(2, scan::kAltX);
  EXPECT_EQ(endsWith([&] { driver.chat(); }), 0);
}

TEST_F(DriverTest, TheTimeLimitEndsAChat) {
  ASSERT_TRUE(start({.minutes = "1"}));
  EXPECT_EQ(endsWith([&] { driver.chat(); }), 0);
  EXPECT_NE(fake.comm.sent.find("Sorry, daily time limit exceeded"), std::string::npos);
}

}  // namespace
}  // namespace kivot::test
