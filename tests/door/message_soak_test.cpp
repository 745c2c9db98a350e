// Eight senders of 200 messages each against one node's inbox, with leases and without, and with
// looks as fast as a file watch tells of closed files: every message arrives exactly once and whole. With leases three
// slow senders also keep the file open for 0.1 to 0.8 s before, between and after their writes: their messages are not
// lost, and the others' still arrive at the next look or the one after.
#include <gtest/gtest.h>

#include "tests/door/message_soak.h"
#include "tests/files/files_test_support.h"

namespace kivot::door {
namespace {

enum class Looks { Leases, SizeWatch, Watched };

class MessageSoak : public ::testing::TestWithParam<Looks> {};

TEST_P(MessageSoak, EveryMessageArrivesOnceAndWhole) {
  testing::TempDir dir;
  soak::Settings s;
  s.useLeases = GetParam() != Looks::SizeWatch;
  if (GetParam() == Looks::Watched) {
    // Looks as fast as the watch tells of closed files; the interval is only the fallback.
    s.watched = true;
    s.claimIntervalMs = 5000;
  }
  if (s.useLeases) {
    // Without a lease a writer that holds the file open cannot be told from one that is done.
    s.slowSenders = 3;
    s.slowMessagesEach = 4;
    s.holdMinMs = 100;
    s.holdMaxMs = 800;
  }
  soak::Figures f = soak::run(dir.path(), s);
  EXPECT_EQ(f.sent, 8 * 200 + s.slowSenders * s.slowMessagesEach);
  EXPECT_EQ(f.received, f.sent);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.duplicated, 0);
  EXPECT_EQ(f.torn, 0);
  EXPECT_GT(f.looks, 2);
  // Two looks at most as a rule; one more allowed for a sender held up between its clock reading
  // and its write on a loaded machine.
  // (With the watch a look follows every close, so a message may see several looks go by while
  // another sender holds the file: what counts there is that none is lost.)
  if (!s.watched) {
    EXPECT_LE(f.mostLooksToArrive, 3);
  }
  EXPECT_FALSE(dir.exists("NODE9.RA"));
  EXPECT_FALSE(dir.exists("NODE9.RA.CLAIMED"));
  EXPECT_FALSE(dir.exists("NODE9.RA.CLAIMED2"));
}

INSTANTIATE_TEST_SUITE_P(LeasesSizeWatchAndWatched, MessageSoak,
                         ::testing::Values(Looks::Leases, Looks::SizeWatch, Looks::Watched), [](const auto& caseInfo) {
                           switch (caseInfo.param) {
                             case Looks::Leases:
                               return "WithLeases";
                             case Looks::SizeWatch:
                               return "WithoutLeases";
                             case Looks::Watched:
                               break;
                           }
                           return "WatchedWithLeases";
                         });

}  // namespace
}  // namespace kivot::door
