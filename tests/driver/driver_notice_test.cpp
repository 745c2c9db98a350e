// The driver's own texts on the caller's screen (a chat, the SysOp's shell, the time warning) and
// the screen that comes back after them. The local screen interprets every byte the caller gets,
// so it shows the caller's screen: the one drawn again must be the one the door left, in every
// emulation.

#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

enum class Notice { Chat, Shell, Warning };

struct NoticeCase {
  Emulation emulation;
  Notice notice;
};

std::string caseName(const ::testing::TestParamInfo<NoticeCase>& info) {
  static constexpr const char* kEmulations[] = {"Ascii", "Ansi", "Avatar"};
  static constexpr const char* kNotices[] = {"Chat", "Shell", "Warning"};
  return std::string(kEmulations[static_cast<int>(info.param.emulation)]) +
         kNotices[static_cast<int>(info.param.notice)];
}

// The caller's screen as the local screen holds it: the window's cells as they look (a blank
// shows its background alone), the cursor, the colour in effect.
struct Shown {
  std::vector<std::string> rows;
  int row, col, attribute;
  friend bool operator==(const Shown&, const Shown&) = default;
  // The rows that show something, character and attribute each, for a failure's message.
  friend void PrintTo(const Shown& s, std::ostream* os) {
    *os << "cursor " << s.row << "," << s.col << " attribute " << s.attribute;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
      std::string text, attrs;
      for (std::size_t c = 0; c < s.rows[r].size(); c += 2) {
        text += s.rows[r][c];
        attrs += ' ' + std::to_string(static_cast<unsigned char>(s.rows[r][c + 1]));
      }
      if (text.find_first_not_of(' ') != std::string::npos) *os << "\n" << r + 1 << ": " << text << "\n   " << attrs;
    }
  }
};

class NoticeTest : public DriverTest {
 protected:
  void startWith(Emulation emulation) { ASSERT_TRUE(start({.emulation = emulation, .minutes = "3"})); }

  // A screen as the door draws one: texts in colours, a gap, a field with a background, the
  // cursor in the field.
  void drawDoorScreen() {
    driver.clearScreen();
    driver.moveCursor(2, 5);
    driver.setColour(14, 1);
    driver.sendText("Who is on line");
    driver.moveCursor(4, 1);
    driver.setColour(7, 0);
    driver.sendText("  3   Alice Walker      Espoo");
    driver.moveCursor(6, 3);
    driver.setColour(11, 0);
    driver.sendText("Destination Node: ");
    driver.setColour(15, 4);
    driver.sendText("12 ");
    driver.eraseBack(1);
  }

  Shown shown() {
    Shown s;
    const TextScreen& screen = fake.console.screen();
    for (int r = 1; r <= LocalScreen::kBottom; ++r) {
      std::string& row = s.rows.emplace_back(reinterpret_cast<const char*>(screen.rowCells(r)), kRowBytes);
      for (std::size_t c = 0; c < row.size(); c += 2)
        if (row[c] == ' ' || row[c] == '\0') {
          row[c] = ' ';
          row[c + 1] = static_cast<char>(row[c + 1] & 0x70);
        }
    }
    s.row = driver.cursorRow();
    s.col = driver.cursorCol();
    s.attribute = driver.currentAttribute();
    return s;
  }

  // The notice, given where the door looks for a key.
  void cause(Notice notice) {
    switch (notice) {
      case Notice::Chat:
        fake.keys().pressAlt(scan::kAltC);
        fake.waiter.after(1000, [this] { fake.keys().type("\x1b"); });  // chat starts with the keyboard empty
        break;
      case Notice::Shell:
        fake.keys().pressAlt(scan::kAltJ);
        break;
      case Notice::Warning:
        advanceDriverSeconds(60);  // 119 seconds left
        break;
    }
    EXPECT_EQ(driver.getKey(), "");
  }
};

class EveryNotice : public NoticeTest, public ::testing::WithParamInterface<NoticeCase> {};

// The key goes to the door; the screen comes back at the door's next step, here a wait.
TEST_P(EveryNotice, TheDoorsScreenComesBackAtTheNextKey) {
  startWith(GetParam().emulation);
  drawDoorScreen();
  const Shown before = shown();
  cause(GetParam().notice);
  EXPECT_TRUE(driver.keepsNotice());
  EXPECT_NE(shown(), before);
  fake.comm.callerTypes("k");
  EXPECT_EQ(driver.getKey(), "k");
  EXPECT_FALSE(driver.keepsNotice());
  EXPECT_EQ(driver.getKey(), "");
  EXPECT_EQ(shown(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Emulations, EveryNotice,
    ::testing::Values(NoticeCase{Emulation::Ansi, Notice::Chat}, NoticeCase{Emulation::Ansi, Notice::Shell},
                      NoticeCase{Emulation::Ansi, Notice::Warning}, NoticeCase{Emulation::Avatar, Notice::Chat},
                      NoticeCase{Emulation::Avatar, Notice::Shell}, NoticeCase{Emulation::Avatar, Notice::Warning},
                      NoticeCase{Emulation::Ascii, Notice::Chat}, NoticeCase{Emulation::Ascii, Notice::Shell},
                      NoticeCase{Emulation::Ascii, Notice::Warning}),
    caseName);

// Nobody types: the notice stays kNoticeSeconds, then the screen comes back by itself while the
// door goes on waiting.
TEST_F(NoticeTest, WithoutAKeyTheScreenComesBackAfterAFewSeconds) {
  startWith(Emulation::Ansi);
  drawDoorScreen();
  const Shown before = shown();
  cause(Notice::Chat);
  const std::int32_t shownAt = driverClock();
  std::optional<bool> keptBefore, keptAfter;
  std::optional<Shown> after;
  fake.waiter.at(microsAtDriverSecond(shownAt + Driver::kNoticeSeconds) - 1000,
                 [&] { keptBefore = driver.keepsNotice(); });
  fake.waiter.at(microsAtDriverSecond(shownAt + Driver::kNoticeSeconds) + 1000, [&] {
    keptAfter = driver.keepsNotice();
    after = shown();
  });
  fake.waiter.at(microsAtDriverSecond(shownAt + 20), [&] { fake.comm.callerTypes("k"); });
  EXPECT_EQ(driver.waitForKey(), "k");
  EXPECT_EQ(keptBefore, true);
  EXPECT_EQ(keptAfter, false);
  EXPECT_EQ(after, before);
}

// Alt-minus while the door waits: the warning it makes due comes at once, not at the next moment
// the wait had to end, and it stays.
TEST_F(NoticeTest, TheWarningOfAnAltMinusComesAtOnceAndStays) {
  startWith(Emulation::Ansi);  // 179 seconds left
  drawDoorScreen();
  fake.comm.takeSent();
  std::optional<bool> warnedAtOnce, keptAWhile;
  fake.waiter.after(1000, [&] { fake.keys().pressAlt(scan::kAltMinus); });
  fake.waiter.after(1100, [&] { warnedAtOnce = fake.comm.sent.find("WARNING") != std::string::npos; });
  fake.waiter.after(6000, [&] { keptAWhile = driver.keepsNotice(); });
  fake.waiter.after(7000, [&] { fake.comm.callerTypes("k"); });
  EXPECT_EQ(driver.waitForKey(), "k");
  EXPECT_EQ(warnedAtOnce, true);
  EXPECT_EQ(keptAWhile, true);
  EXPECT_FALSE(driver.keepsNotice());
}

// What the door draws next goes onto its own screen: a clear needs nothing drawn again, anything
// else gets the screen back first.
TEST_F(NoticeTest, TheDoorDrawingOnGetsItsOwnScreen) {
  startWith(Emulation::Ansi);
  drawDoorScreen();
  const Shown before = shown();
  cause(Notice::Warning);
  fake.comm.takeSent();
  driver.sendText("x");
  const std::string sent = fake.comm.takeSent();
  EXPECT_TRUE(sent.starts_with("\x1b[0m\x1b[2J\x1b[H")) << sent;
  EXPECT_TRUE(sent.ends_with("x")) << sent;
  EXPECT_FALSE(driver.keepsNotice());
  EXPECT_EQ(fake.console.screen().charAt(before.row, before.col), 'x');

  // A key, then the door's clear: nothing is drawn again (a slow line would spend seconds on it).
  cause(Notice::Chat);
  fake.comm.callerTypes("S");
  EXPECT_EQ(driver.getKey(), "S");
  fake.comm.takeSent();
  driver.clearScreen();
  EXPECT_EQ(fake.comm.takeSent(), "\x1b[0m\x1b[2J\x1b[H");
  EXPECT_FALSE(driver.keepsNotice());
}

// A shell inside a chat: one notice, and the screen from before the chat comes back after both.
TEST_F(NoticeTest, NoticesWithinNoticesKeepTheFirstScreen) {
  startWith(Emulation::Ansi);
  drawDoorScreen();
  const Shown before = shown();
  fake.keys().pressAlt(scan::kAltC);
  fake.waiter.after(1000, [this] { fake.keys().pressAlt(scan::kAltJ); });
  fake.waiter.after(2000, [this] { fake.keys().type("\x1b"); });
  EXPECT_EQ(driver.getKey(), "");
  EXPECT_EQ(fake.console.shells, 1);
  EXPECT_TRUE(driver.keepsNotice());
  fake.comm.callerTypes("k");
  EXPECT_EQ(driver.getKey(), "k");
  driver.sendText("");  // the door draws on
  EXPECT_EQ(shown(), before);
}

}  // namespace
}  // namespace kivot::test
