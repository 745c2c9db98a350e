// A signal that asks the program to end is kept for the program to answer; a second one, or one
// while nothing is armed, goes where it went before.
#include "platform/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace kivot {
namespace {

volatile sig_atomic_t gEarlier = 0;
void earlierHandler(int sig) { gEarlier = sig; }

// Puts the test process's handlers back whatever the test did.
class EndSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int sig : kSignals) sigaction(sig, nullptr, &saved_[index(sig)]);
    struct sigaction earlier{};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    sigaction(SIGTERM, &earlier, nullptr);
    sigaction(SIGHUP, &earlier, nullptr);
    gEarlier = 0;
  }
  void TearDown() override {
    for (int sig : kSignals) sigaction(sig, &saved_[index(sig)], nullptr);
  }

  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  static int index(int sig) { return sig == SIGTERM ? 0 : sig == SIGINT ? 1 : 2; }
  struct sigaction saved_[3]{};
};

TEST_F(EndSignalsTest, FirstSignalIsARequestTheSecondGoesToTheEarlierHandler) {
  EndSignals end;
  end.arm();
  EXPECT_EQ(end.requested(), 0);
  raise(SIGHUP);  // sent by a process, not the kernel's hang-up of a terminal
  EXPECT_EQ(end.requested(), SIGHUP);
  EXPECT_EQ(gEarlier, 0);
  raise(SIGTERM);
  EXPECT_EQ(end.requested(), SIGHUP) << "the first request stands";
  EXPECT_EQ(gEarlier, SIGTERM);
}

TEST_F(EndSignalsTest, DisarmPutsBackWhatWasThereAndForgetsTheRequest) {
  struct sigaction ignore{}, now{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  {
    EndSignals end;
    end.arm();
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "an ignored signal stays ignored";
    raise(SIGTERM);
    EXPECT_EQ(end.requested(), SIGTERM);
    end.disarm();
    EXPECT_EQ(end.requested(), 0);
    end.arm();
    EXPECT_EQ(end.requested(), 0);
  }
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, earlierHandler);
  raise(SIGTERM);
  EXPECT_EQ(gEarlier, SIGTERM);
}

TEST_F(EndSignalsTest, OnlyOneArmedAtATime) {
  EndSignals first, second;
  first.arm();
  second.arm();
  raise(SIGTERM);
  EXPECT_EQ(first.requested(), SIGTERM);
  EXPECT_EQ(second.requested(), 0);
}

}  // namespace
}  // namespace kivot
