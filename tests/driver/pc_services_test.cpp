#include "driver/pc_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/fakes/fakes.h"
#include "tests/support/scoped_env.h"

namespace kivot {
namespace {

TEST(ReadKeyCodeTest, CodesOfKeys) {
  struct {
    BiosKey key;
    int code;
  } const cases[] = {
      {{'A', 30, false}, 65},       {{0, scan::kAltJ, true}, -36}, {{0, scan::kAltX, true}, -45},
      {{0, scan::kUp, false}, -72}, {{255, 0, false}, 255},        {{0, scan::kAltEquals, true}, -131},
  };
  for (const auto& c : cases) {
    fake::FakeKeyboard keys;
    keys.press(c.key);
    EXPECT_TRUE(keyWaiting(keys));
    EXPECT_EQ(altHeld(keys), c.key.alt);
    EXPECT_EQ(readKeyCode(keys), c.code);
    EXPECT_FALSE(keyWaiting(keys));
  }
}

TEST(ReadKeyCodeTest, EmptyBufferGivesZeroAtOnce) {
  fake::FakeKeyboard keys;
  EXPECT_FALSE(keyWaiting(keys));
  EXPECT_FALSE(altHeld(keys));
  EXPECT_EQ(readKeyCode(keys), 0);
}

TEST(ReadKeyCodeTest, KeyWaitingLeavesTheKey) {
  fake::FakeKeyboard keys;
  keys.type("x");
  EXPECT_TRUE(keyWaiting(keys));
  EXPECT_TRUE(keyWaiting(keys));
  EXPECT_EQ(readKeyCode(keys), 'x');
}

constexpr double kTickMs = 65536.0 * 1000 / 1193182;

// Waits of n ticks end on the n-th tick change after the start, within n - 1 to n tick periods,
// in a few blocking sleeps.
TEST(WaitTicksTest, EndsOnTheNthTickChange) {
  struct {
    std::uint32_t startTick;
    std::int64_t intoTickMicros;  // how far into the start tick the wait begins
    int count;
    std::uint32_t endTick;
  } const cases[] = {
      {1000, 0, 3, 1003},      {1000, 30000, 3, 1003}, {1000, 54000, 1, 1001},
      {1000, 10000, -3, 1003}, {5, 0, 18, 23},         {kTicksPerDay - 2, 0, 5, 3},  // the count wraps to 0 at midnight
      {0, 0, 32767, 32767},
  };
  for (const auto& c : cases) {
    fake::FakePlatform p;
    p.clock.setTicks(c.startTick);
    p.clock.setMicros(p.clock.elapsedMicros() + c.intoTickMicros);
    auto before = p.clock.elapsedMicros();
    waitTicks(p.clock, p.waiter, c.count);
    EXPECT_EQ(p.clock.ticks(), c.endTick) << c.startTick << " + " << c.count;
    double waitedMs = static_cast<double>(p.clock.elapsedMicros() - before) / 1000;
    int n = std::abs(c.count);
    if (c.startTick < kTicksPerDay - 2) {
      EXPECT_GE(waitedMs, (n - 1) * kTickMs) << c.count;
      EXPECT_LE(waitedMs, n * kTickMs + 1) << c.count;
    }
    EXPECT_LE(p.waiter.sleeps, 3) << "a wait sleeps to the tick it wants, it does not poll";
  }
}

TEST(WaitTicksTest, MidnightBetweenTwoReadingsDoesNotStretchTheWait) {
  for (std::int64_t beforeMidnight : {1, 20, 60, 100}) {
    for (int count : {1, 3}) {
      fake::CreepingTime time(kMicrosPerDay - beforeMidnight - 50, 50);
      waitTicks(time, time, count);
      EXPECT_LE(time.sleptMs, static_cast<std::int64_t>(count * kTickMs) + 2) << beforeMidnight << " " << count;
    }
  }
}

TEST(WaitTicksTest, ZeroReturnsAtOnce) {
  fake::FakePlatform p;
  auto before = p.clock.elapsedMicros();
  waitTicks(p.clock, p.waiter, 0);
  EXPECT_EQ(p.clock.elapsedMicros(), before);
  EXPECT_EQ(p.waiter.sleeps, 0);
}

TEST(ReadTickCountTest, IsTheClocksTickCount) {
  fake::FakeClock clock;
  clock.setTicks(123456);
  EXPECT_EQ(readTickCount(clock), 123456u);
}

TEST(WriteAtTest, WritesCellsWithoutMovingTheCursor) {
  TextScreen screen;
  screen.cursor().row = 3;
  writeAt(screen, "Hi", 2, 79, 0x11E);
  EXPECT_EQ(screen.charAt(2, 79), 'H');
  EXPECT_EQ(screen.charAt(2, 80), 'i');
  EXPECT_EQ(screen.attrAt(2, 80), 0x1E);
  EXPECT_EQ(screen.cursor().row, 3);
}

TEST(WriteAtTest, WritesOnPastTheEndOfARowButNeverPastThePage) {
  TextScreen screen;
  writeAt(screen, "abc", 1, 80, 0x4F);
  EXPECT_EQ(screen.charAt(1, 80), 'a');
  EXPECT_EQ(screen.charAt(2, 1), 'b');
  writeAt(screen, "xy", 25, 80, 0x4F);
  EXPECT_EQ(screen.data()[3998], 'x');
  EXPECT_EQ(screen.data()[3999], 0x4F);
  TextScreen blank;
  writeAt(blank, "", 5, 5, 0x4F);
  EXPECT_EQ(blank.attrAt(5, 5), 7);
}

TEST(DetectDisplayAdapterTest, Classes) {
  auto answers = [](std::uint16_t crtc, std::uint8_t al, std::uint8_t bl) {
    DisplayAnswers a;
    a.crtcBase = crtc;
    a.displayCombinationAl = al;
    a.activeDisplayCode = bl;
    return a;
  };
  auto ega = [](DisplayAnswers a, std::uint8_t bh, std::uint8_t cl) {
    a.egaBl = 0;
    a.egaBh = bh;
    a.egaCl = cl;
    return a;
  };
  DisplayAnswers hercules = answers(0x3B4, 0, 0);
  hercules.retraceToggles = true;
  DisplayAnswers togglingOnColourCrtc = answers(0x3D4, 0x1A, 8);
  togglingOnColourCrtc.retraceToggles = true;
  struct {
    const char* what;
    DisplayAnswers answers;
    int adapterClass;
  } const cases[] = {
      {"MDA", answers(0x3B4, 0, 0), 1},
      {"Hercules", hercules, 2},
      {"CGA", answers(0x3D4, 0, 0), 3},
      {"EGA mono", ega(answers(0x3B4, 0, 0), 1, 0), 4},
      {"EGA colour", ega(answers(0x3D4, 0, 0), 0, 0), 5},
      {"VGA mono", answers(0x3B4, 0x1A, 7), 6},
      {"VGA colour on a mono CRTC", answers(0x3B4, 0x1A, 8), 6},
      {"VGA colour", answers(0x3D4, 0x1A, 8), 7},
      {"retrace only counts on a mono CRTC", togglingOnColourCrtc, 7},
      {"MCGA 0Bh", answers(0x3D4, 0x1A, 0x0B), 8},
      {"MCGA other", answers(0x3D4, 0x1A, 0x0C), 9},
      {"EGA alternate switches", ega(answers(0x3D4, 0, 0), 0, 6), 10},
      {"EGA alternate switches, mono BH, mono CRTC", ega(answers(0x3B4, 0, 0), 1, 6), 1},
      {"EGA alternate switches, mono BH, colour CRTC", ega(answers(0x3D4, 0, 0), 1, 6), 3},
      {"VGA mono display on a colour CRTC", answers(0x3D4, 0x1A, 7), 11},
  };
  for (const auto& c : cases) EXPECT_EQ(detectDisplayAdapter(c.answers), c.adapterClass) << c.what;
}

// NO_COLOR set and not empty makes the host a monochrome adapter.
TEST(DetectDisplayAdapterTest, Host) {
  kivot::testing::ScopedEnv noColor("NO_COLOR", nullptr);
  EXPECT_EQ(detectDisplayAdapter(DisplayAnswers::host()), 7);
  setenv("NO_COLOR", "", 1);
  EXPECT_EQ(detectDisplayAdapter(DisplayAnswers::host()), 7);
  setenv("NO_COLOR", "1", 1);
  EXPECT_EQ(detectDisplayAdapter(DisplayAnswers::host()), 1);
}

}  // namespace
}  // namespace kivot
