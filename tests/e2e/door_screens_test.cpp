// The screen the caller was on comes back after the SysOp's shell, a chat or the time warning,
// wherever in the call it came: the listing, message entry, a shown message, the destination and
// the confirmation prompts. The caller's screen (libvterm) and the SysOp's are compared before the
// interruption and after its notice has been read: the same text, the cursor where it stood.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

enum class Place { Listing, MessageEntry, ShownMessage, Destination, Confirmation };
enum class Interruption { Shell, Chat, Warning };

struct PlaceCase {
  Place place;
  const char* name;
  // What the caller waits behind when he is there (the cursor right after it).
  std::string_view prompt;
  // A key that does nothing there (bytes from the caller, or from the SysOp's keyboard); none
  // where every key answers: the screen then comes back by itself after a few seconds.
  std::string_view callerKey, consoleKey;
  // Then the step goes on where it was: what the caller types, and what he sees for it.
  std::string_view goOn, seen;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

constexpr std::string_view kF1 = "\x1bOP";  // a local key without a character: no field takes it

const PlaceCase kPlaces[] = {
    {Place::Listing, "Listing", "(S)end Message To Node, (Enter) To Continue: ", "x", "", "S", "Destination Node:"},
    {Place::MessageEntry, "MessageEntry", " 2 : wor", "\x1b", "", "ld", " 2 : world"},
    {Place::ShownMessage, "ShownMessage", "Press (Enter) To Continue: ", "x", "", "\r",
     "To Continue:\nPress (Enter) To Continue:"},
    {Place::Destination, "Destination", "Destination Node: ", "", kF1, "5\r", "Enter A Blank Line When Done."},
    {Place::Confirmation, "Confirmation", "Send Message (Y/n): ", "", "", "n", "Message Aborted."},
};

struct Interrupt {
  Interruption what;
  const char* name;
  std::string console;     // what the SysOp presses
  std::string_view shown;  // the caller's last line of it
};

void PrintTo(const Interrupt& i, std::ostream* os) { *os << i.name; }

const Interrupt kInterruptions[] = {
    {Interruption::Shell, "Shell", keys::alt('j'), "The SysOp has Returned from DOS, Thanks for Waiting!"},
    {Interruption::Chat, "Chat", keys::alt('c'), "SysOp Chat Mode Ended."},
    {Interruption::Warning, "Warning", keys::alt('-'), "WARNING -- Time remaining: 2 minutes."},
};

using ScreensCase = std::tuple<PlaceCase, Interrupt>;

// A screen's text window (rows 1 to 23, below them the status bar) and its cursor.
struct Window {
  std::string text;
  int row, col;
  friend bool operator==(const Window&, const Window&) = default;
  friend void PrintTo(const Window& w, std::ostream* os) {
    *os << "cursor " << w.row << "," << w.col << "\n" << w.text;
  }
};

Window windowOf(const VtScreen& screen) {
  Window w{"", screen.cursorRow(), screen.cursorCol()};
  for (int row = 1; row <= 23; ++row) w.text += screen.rowText(row) + "\n";
  return w;
}

// The cursor stands right behind `prompt` on its row: the door waits there.
bool waitsBehind(const VtScreen& screen, std::string_view prompt) {
  std::string before;
  for (int col = 1; col < screen.cursorCol(); ++col) before += screen.cell(screen.cursorRow(), col).text;
  return before.ends_with(prompt);
}

class DoorScreens : public ::testing::TestWithParam<ScreensCase>, public DoorBbs {
 protected:
  DoorScreens() {
    setNode(3, "John Doe", 38400, "Espoo", 4);
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);
    storeConfig();
    dir.write("shell", "#!/bin/sh\nexit 0\n");
    chmod(dir.file("shell").c_str(), 0755);
  }

  RunOptions callerOnNodeThree() {
    RunOptions o = door(3);
    // Three minutes: a minute less takes the caller below the warning's two.
    dir.write("NODE3/DOOR.SYS", door::test::doorSys("1", "3", "JOHN DOE", "GR", "3"));
    o.env["COMSPEC"] = dir.file("shell");
    return o;
  }

  // Brings the caller to the place.
  void goTo(Program& p, Place place) {
    switch (place) {
      case Place::Listing:
      case Place::ShownMessage:
        break;
      case Place::MessageEntry:
        ASSERT_TRUE(startMessageTo(p, 5));
        p.sendCaller("Hello\rwor");
        break;
      case Place::Destination:
        ASSERT_TRUE(p.waitCaller("(S)end Message To Node"));
        p.sendCaller("S");
        break;
      case Place::Confirmation:
        ASSERT_TRUE(startMessageTo(p, 5));
        p.sendCaller("Hello\r\r");
        break;
    }
  }
};

TEST_P(DoorScreens, TheScreenTheCallerWasOnComesBack) {
  const auto& [place, interrupt] = GetParam();
  if (place.place == Place::ShownMessage)
    dir.write("SEM/NODE3.RA", "\x0b]497 Alice Walker \x0b]496 5:\r\nHello there\r\n\r\n\x0b]258\x01\r\n");
  Program p(callerOnNodeThree());
  goTo(p, place.place);
  // A structured binding is captured by name only from C++20's later compilers (clang 16).
  const auto settled = [&, prompt = place.prompt] {
    return waitsBehind(p.caller(), prompt) && windowOf(p.console()).text == windowOf(p.caller()).text;
  };
  ASSERT_TRUE(p.waitUntil(settled)) << p.caller().text();
  const Window before = windowOf(p.caller());

  p.sendConsole(interrupt.console);
  if (interrupt.what == Interruption::Chat) {
    ASSERT_TRUE(p.waitCaller("SysOp breaking in for a chat:"));
    p.sendConsole(keys::kEsc);
  }
  ASSERT_TRUE(p.waitCaller(interrupt.shown)) << p.caller().text();
  EXPECT_NE(windowOf(p.caller()), before);

  if (!place.callerKey.empty()) p.sendCaller(place.callerKey);
  if (!place.consoleKey.empty()) p.sendConsole(place.consoleKey);
  // Both screens as they were, the prompt once, nothing of the interruption.
  EXPECT_TRUE(p.waitUntil([&] { return windowOf(p.caller()) == before && settled(); }))
      << ::testing::PrintToString(windowOf(p.caller())) << "\nbefore:\n"
      << ::testing::PrintToString(before);
  EXPECT_EQ(windowOf(p.console()).text, before.text);
  EXPECT_FALSE(p.console().contains("Shell Function"));
  p.sendCaller(place.goOn);
  EXPECT_TRUE(p.waitCaller(place.seen)) << p.caller().text();

  p.hangUpCaller();
  EXPECT_EQ(p.waitExit(), 0);
}

std::string caseName(const ::testing::TestParamInfo<ScreensCase>& info) {
  return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, DoorScreens,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kInterruptions)),
                         caseName);

}  // namespace
}  // namespace kivot::e2e
