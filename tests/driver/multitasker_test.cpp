#include "driver/multitasker.h"

#include <gtest/gtest.h>

#include "tests/fakes/fakes.h"

namespace kivot {
namespace {

TEST(DetectMultitaskerTest, FirstProbeThatAnswersDecides) {
  auto with = [](auto set) {
    MultitaskerAnswers a;
    set(a);
    return a;
  };
  struct {
    const char* what;
    MultitaskerAnswers answers;
    int code;
    ReleaseMethod release;
  } const cases[] = {
      {"plain DOS", MultitaskerAnswers{}, 0, ReleaseMethod::DosIdle},
      {"Windows", with([](auto& a) { a.windowsAl = 3; }), 1, ReleaseMethod::Windows},
      {"DESQview", with([](auto& a) { a.desqviewBx = 0x0200; }), 2, ReleaseMethod::DesqView},
      {"DoubleDOS", with([](auto& a) { a.doubleDosAl = 1; }), 3, ReleaseMethod::DoubleDos},
      {"OS/2 1.x", with([](auto& a) { a.dosMajorVersion = 10; }), 5, ReleaseMethod::DosIdle},
      {"OS/2 2.x", with([](auto& a) { a.dosMajorVersion = 20; }), 5, ReleaseMethod::DosIdle},
      {"DOS 5", with([](auto& a) { a.dosMajorVersion = 5; }), 0, ReleaseMethod::DosIdle},
      {"Windows before DESQview", with([](auto& a) { a.windowsAl = 3, a.desqviewBx = 1; }), 1, ReleaseMethod::Windows},
      {"DESQview before OS/2", with([](auto& a) { a.desqviewBx = 1, a.dosMajorVersion = 20; }), 2,
       ReleaseMethod::DesqView},
      {"DoubleDOS before OS/2", with([](auto& a) { a.doubleDosAl = 1, a.dosMajorVersion = 10; }), 3,
       ReleaseMethod::DoubleDos},
  };
  for (const auto& c : cases) {
    auto result = detectMultitasker(c.answers);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_EQ(result.release, c.release) << c.what;
  }
}

TEST(DetectMultitaskerTest, TheHostAnswersNoneEveryTime) {
  auto first = detectMultitasker(MultitaskerAnswers::host());
  auto second = detectMultitasker(MultitaskerAnswers::host());
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(second.release, ReleaseMethod::DosIdle);
}

// Releasing a time slice blocks in the waiter until input comes or the time is up.
TEST(ReleaseTimeSliceTest, BlocksUntilInputOrTimeout) {
  fake::FakePlatform p;
  MultitaskerResult dos;
  releaseTimeSlice(dos, p.waiter, 50);
  EXPECT_EQ(p.waiter.waits, 1);
  EXPECT_EQ(p.waiter.waitedMicros, 50000);

  p.waiter.after(10, [&] { p.keys().type("k"); });
  releaseTimeSlice({1, ReleaseMethod::Windows}, p.waiter, 1000);
  EXPECT_EQ(p.waiter.waits, 2);
  EXPECT_EQ(p.waiter.waitedMicros, 60000);

  releaseTimeSlice({3, ReleaseMethod::DoubleDos}, p.waiter, -5);
  EXPECT_EQ(p.waiter.waits, 3);
}

}  // namespace
}  // namespace kivot
