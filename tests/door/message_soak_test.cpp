// Eight senders of 200 messages each against one node's inbox, with leases and without: every
// message arrives exactly once and whole.
#include <gtest/gtest.h>

#include "tests/door/message_soak.h"
#include "tests/files/files_test_support.h"

namespace kivot::door {
namespace {

class MessageSoak : public ::testing::TestWithParam<bool> {};

TEST_P(MessageSoak, EveryMessageArrivesOnceAndWhole) {
  testing::TempDir dir;
  soak::Figures f = soak::run(dir.path(), 8, 200, 200, GetParam());
  EXPECT_EQ(f.received, 8 * 200);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.duplicated, 0);
  EXPECT_EQ(f.torn, 0);
  EXPECT_GT(f.claims, 2);
  EXPECT_FALSE(dir.exists("NODE9.RA"));
  EXPECT_FALSE(dir.exists("NODE9.RA.CLAIMED"));
}

INSTANTIATE_TEST_SUITE_P(LeasesAndSizeWatch, MessageSoak, ::testing::Bool(),
                         [](const auto& caseInfo) { return caseInfo.param ? "WithLeases" : "WithoutLeases"; });

}  // namespace
}  // namespace kivot::door
