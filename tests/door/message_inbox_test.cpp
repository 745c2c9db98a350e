// Claiming NODE<me>.RA: every message that other nodes append is picked up exactly once, whether
// it arrived before the claim, while a writer still had the file open, or after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "door/message_file.h"
#include "door/message_inbox.h"
#include "tests/fakes/fakes.h"
#include "tests/files/files_test_support.h"

namespace kivot::door {
namespace {

using Lines = std::vector<std::string>;
using testing::TempDir;

class InboxTest : public ::testing::Test {
 protected:
  std::string messagePath() const { return dir.file("NODE5.RA"); }
  void append(std::string_view bytes) const {
    std::string now = dir.exists("NODE5.RA") ? dir.read("NODE5.RA") : "";
    dir.write("NODE5.RA", now + std::string(bytes));
  }
  bool claimedLeft() const { return dir.exists("NODE5.RA.CLAIMED"); }

  TempDir dir;
  fake::FakePlatform fake;
};

TEST_F(InboxTest, NothingThereIsNothing) {
  MessageInbox inbox(messagePath(), fake.waiter);
  EXPECT_EQ(inbox.collect(), Lines{});
  EXPECT_FALSE(claimedLeft());
}

TEST_F(InboxTest, ClaimsReadsWholeAndDeletes) {
  append(encodeMessage("Jo", 3, {"hi", ""}) + encodeMessage("Al", 4, {""}));
  MessageInbox inbox(messagePath(), fake.waiter);
  Lines lines = inbox.collect();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "hi");
  EXPECT_FALSE(dir.exists("NODE5.RA"));
  EXPECT_FALSE(claimedLeft());
  append(encodeMessage("Jo", 3, {"again", ""}));
  EXPECT_EQ(inbox.collect().at(1), "again");
}

TEST_F(InboxTest, ClaimedFileOfAnEarlierRunComesFirst) {
  dir.write("NODE5.RA.CLAIMED", encodeMessage("Old", 1, {"first", ""}));
  append(encodeMessage("New", 2, {"second", ""}));
  MessageInbox inbox(messagePath(), fake.waiter);
  Lines lines = inbox.collect();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "first");
  EXPECT_EQ(lines[5], "second");
  EXPECT_FALSE(claimedLeft());
  EXPECT_FALSE(dir.exists("NODE5.RA"));
}

// A writer that opened the file before the claim and writes after it: its bytes land in the
// claimed file, which is kept until the writer has closed it.
TEST_F(InboxTest, WriterStillHoldingTheFileIsWaitedFor) {
  append(encodeMessage("Jo", 3, {"one", ""}));
  int writer = ::open(messagePath().c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  MessageInbox inbox(messagePath(), fake.waiter);
  Lines first = inbox.collect();
  EXPECT_EQ(first.size(), 4u);
  EXPECT_TRUE(claimedLeft());
  EXPECT_GT(fake.waiter.sleeps, 0);  // it waited, bounded, before giving up on this look

  std::string late = encodeMessage("Jo", 3, {"two", ""});
  ASSERT_EQ(::write(writer, late.data(), 10), 10);  // half a message so far
  EXPECT_EQ(inbox.collect(), Lines{});
  ASSERT_EQ(::write(writer, late.data() + 10, late.size() - 10), static_cast<ssize_t>(late.size() - 10));
  ::close(writer);
  Lines second = inbox.collect();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[1], "two");
  EXPECT_FALSE(claimedLeft());
}

// Without leases the claimed file is read on from the last look and deleted once its size held
// still from one look to the next; a line without its end waits for that too.
TEST_F(InboxTest, WithoutLeasesTheSizeMustHoldStill) {
  append(encodeMessage("Jo", 3, {"one", ""}) + "tail without end");
  MessageInbox inbox(messagePath(), fake.waiter, InboxOptions{.useLeases = false});
  EXPECT_EQ(inbox.collect().size(), 4u);
  EXPECT_TRUE(claimedLeft());
  append(encodeMessage("Al", 4, {"new file", ""}));  // after the claim: a new NODE5.RA
  dir.write("NODE5.RA.CLAIMED", dir.read("NODE5.RA.CLAIMED") + " and more\r\n");
  EXPECT_EQ(inbox.collect(), (Lines{"tail without end and more"}));
  EXPECT_TRUE(claimedLeft());
  // Size held still: deleted; then the new file is claimed and read the same way.
  EXPECT_EQ(inbox.collect().at(1), "new file");
  EXPECT_TRUE(claimedLeft());
  EXPECT_EQ(inbox.collect(), Lines{});
  EXPECT_FALSE(claimedLeft());
  EXPECT_FALSE(dir.exists("NODE5.RA"));
}

TEST_F(InboxTest, MissingDirectoryIsAnError) {
  MessageInbox inbox(dir.file("nowhere/NODE5.RA"), fake.waiter);
  EXPECT_EQ(testing::dosErrorOf([&] { inbox.collect(); }), 76);
}

}  // namespace
}  // namespace kivot::door
