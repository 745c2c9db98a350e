// Claiming NODE<me>.RA: every message that other nodes append is picked up exactly once, whether
// it arrived before the claim, while a writer still had the file open, or after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "door/message_file.h"
#include "door/message_inbox.h"
#include "tests/door/inbox_lines.h"
#include "tests/fakes/fakes.h"
#include "tests/files/files_test_support.h"

namespace kivot::door {
namespace {

using Lines = std::vector<std::string>;
using test::take;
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
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_FALSE(claimedLeft());
}

TEST_F(InboxTest, ClaimsReadsWholeAndDeletes) {
  append(encodeMessage("Jo", 3, {"hi", ""}) + encodeMessage("Al", 4, {""}));
  MessageInbox inbox(messagePath(), fake.waiter);
  Lines lines = take(inbox);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "hi");
  EXPECT_FALSE(dir.exists("NODE5.RA"));
  EXPECT_FALSE(claimedLeft());
  append(encodeMessage("Jo", 3, {"again", ""}));
  EXPECT_EQ(take(inbox).at(1), "again");
}

TEST_F(InboxTest, ClaimedFileOfAnEarlierRunComesFirst) {
  dir.write("NODE5.RA.CLAIMED", encodeMessage("Old", 1, {"first", ""}));
  append(encodeMessage("New", 2, {"second", ""}));
  MessageInbox inbox(messagePath(), fake.waiter);
  Lines lines = take(inbox);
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
  Lines first = take(inbox);
  EXPECT_EQ(first.size(), 4u);
  EXPECT_TRUE(claimedLeft());
  EXPECT_GT(fake.waiter.sleeps, 0);  // it waited, bounded, before giving up on this look

  std::string late = encodeMessage("Jo", 3, {"two", ""});
  ASSERT_EQ(::write(writer, late.data(), 10), 10);  // half a message so far
  EXPECT_EQ(take(inbox), Lines{});
  ASSERT_EQ(::write(writer, late.data() + 10, late.size() - 10), static_cast<ssize_t>(late.size() - 10));
  ::close(writer);
  Lines second = take(inbox);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[1], "two");
  EXPECT_FALSE(claimedLeft());
}

// Without leases the claimed file is read on from the last look and deleted once its size held
// still from one look to the next; a line without its end waits for that too. Meanwhile a new
// NODE5.RA is claimed beside it and read the same way.
TEST_F(InboxTest, WithoutLeasesTheSizeMustHoldStill) {
  append(encodeMessage("Jo", 3, {"one", ""}) + "tail without end");
  MessageInbox inbox(messagePath(), fake.waiter, InboxOptions{.useLeases = false});
  EXPECT_EQ(take(inbox).size(), 4u);
  EXPECT_TRUE(claimedLeft());
  append(encodeMessage("Al", 4, {"new file", ""}));  // after the claim: a new NODE5.RA
  dir.write("NODE5.RA.CLAIMED", dir.read("NODE5.RA.CLAIMED") + " and more\r\n");
  Lines second = take(inbox);
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[0], "tail without end and more");
  EXPECT_EQ(second[2], "new file");
  EXPECT_TRUE(claimedLeft());
  EXPECT_TRUE(dir.exists("NODE5.RA.CLAIMED2"));
  // Sizes held still: both deleted, nothing shown twice.
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_FALSE(claimedLeft());
  EXPECT_FALSE(dir.exists("NODE5.RA.CLAIMED2"));
  EXPECT_FALSE(dir.exists("NODE5.RA"));
}

// Without leases (a network file system), a sender that holds its write lock is still at work: the
// file is kept however long its size holds still, and finished once the lock is given back.
TEST_F(InboxTest, WithoutLeasesAWriterHoldingItsLockKeepsTheFile) {
  append(encodeMessage("Jo", 3, {"one", ""}));
  int writer = ::open(messagePath().c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);
  MessageInbox inbox(messagePath(), fake.waiter, InboxOptions{.useLeases = false});
  EXPECT_EQ(take(inbox).size(), 4u) << "what is whole is shown at once";
  EXPECT_GT(fake.waiter.sleeps, 0) << "a fresh claim waits a little for the lock";
  for (int look = 0; look < 3; ++look) EXPECT_EQ(take(inbox), Lines{}) << look;
  EXPECT_TRUE(claimedLeft());
  std::string late = encodeMessage("Jo", 3, {"two", ""});
  ASSERT_EQ(::write(writer, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  ::close(writer);  // the lock goes with it
  EXPECT_EQ(take(inbox).at(1), "two");
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_FALSE(claimedLeft());
}

// A sender that puts its message in place by a link and an unlink (a file system that cannot
// rename without replacing) leaves a second name for a moment: the claimed file is waited for,
// not set aside; one that keeps its second name is set aside as any unfit name.
TEST_F(InboxTest, ASecondNameForAMomentIsWaitedForNotSetAside) {
  append(encodeMessage("Jo", 3, {"linked", ""}));
  std::filesystem::create_hard_link(messagePath(), dir.file("NODE5.RA.1234.tmp"));
  fake.waiter.after(25, [&] { std::filesystem::remove(dir.file("NODE5.RA.1234.tmp")); });
  MessageInbox inbox(messagePath(), fake.waiter);
  EXPECT_EQ(take(inbox).at(1), "linked");
  EXPECT_FALSE(dir.exists("NODE5.RA.ASIDE1"));

  append(encodeMessage("Jo", 3, {"kept", ""}));
  std::filesystem::create_hard_link(messagePath(), dir.file("ELSEWHERE"));
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_TRUE(dir.exists("NODE5.RA.ASIDE1"));
}

// A writer that keeps the file open over many looks: the claimed file stays, however long its
// size holds still, until the writer has written and closed it.
TEST_F(InboxTest, AWriterThatHoldsTheFileOpenNeverLosesItsMessage) {
  int writer = ::open(messagePath().c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  ASSERT_GE(writer, 0);
  MessageInbox inbox(messagePath(), fake.waiter);
  for (int look = 0; look < 4; ++look) EXPECT_EQ(take(inbox), Lines{}) << look;
  EXPECT_TRUE(claimedLeft());
  std::string late = encodeMessage("Slow", 2, {"at last", ""});
  ASSERT_EQ(::write(writer, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  // What is there arrives while the writer still holds the file, and is not shown again after.
  EXPECT_EQ(take(inbox).at(1), "at last");
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_TRUE(claimedLeft());
  ::close(writer);
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_FALSE(claimedLeft());
}

// A writer that never closes holds one claimed name; the messages other nodes send meanwhile are
// claimed into the next name and arrive at the next look, without waiting for that writer again.
TEST_F(InboxTest, AHeldFileDoesNotStopTheOtherMessages) {
  int writer = ::open(messagePath().c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  ASSERT_GE(writer, 0);
  MessageInbox inbox(messagePath(), fake.waiter);
  EXPECT_EQ(take(inbox), Lines{});
  int sleepsAtTheClaim = fake.waiter.sleeps;
  for (int n = 1; n <= 3; ++n) {
    append(encodeMessage("Al", 4, {"note " + std::to_string(n), ""}));
    EXPECT_EQ(take(inbox).at(1), "note " + std::to_string(n));
    EXPECT_TRUE(claimedLeft());
    EXPECT_FALSE(dir.exists("NODE5.RA.CLAIMED2"));
    EXPECT_FALSE(dir.exists("NODE5.RA"));
  }
  EXPECT_EQ(fake.waiter.sleeps, sleepsAtTheClaim);
  ::close(writer);
  EXPECT_EQ(take(inbox), Lines{});
  EXPECT_FALSE(claimedLeft());
}

// Nothing is deleted before the caller has seen it: a door that ends while showing finds the
// messages again at its next start.
TEST_F(InboxTest, NothingIsDeletedBeforeItIsDelivered) {
  append(encodeMessage("Jo", 3, {"keep me", ""}));
  {
    MessageInbox inbox(messagePath(), fake.waiter);
    InboxDelivery shown = inbox.collect();
    EXPECT_TRUE(shown.hasText());
    EXPECT_EQ(test::linesOf(shown).at(1), "keep me");
  }  // the door ends before the last stop
  EXPECT_TRUE(claimedLeft());
  MessageInbox next(messagePath(), fake.waiter);
  EXPECT_EQ(take(next).at(1), "keep me");
  EXPECT_FALSE(claimedLeft());
}

// Lines longer than a piece come in pieces that join to the same bytes; a file is read in parts.
TEST_F(InboxTest, LongLinesComeInPiecesOfTheSameBytes) {
  std::string longLine(3 * InboxDelivery::kPieceBytes + 17, 'L');
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += encodeMessage("Jo", 3, {longLine, std::string(70, 'x'), ""});
  append(bytes + "no end");
  MessageInbox inbox(messagePath(), fake.waiter);
  InboxDelivery delivery = inbox.collect();
  std::string joined;
  std::size_t largest = 0;
  delivery.readPieces([&](const MessagePiece& piece) {
    largest = std::max(largest, piece.text.size());
    joined += piece.text;
    if (piece.endsLine) joined += "\r\n";
  });
  inbox.delivered(delivery);
  EXPECT_EQ(largest, InboxDelivery::kPieceBytes);
  EXPECT_EQ(joined, bytes + "no end\r\n");
}

// Only a regular file is read, never through a link: anything else in the name is set aside
// unread, with a note, and the mail that follows arrives as ever.
TEST_F(InboxTest, WhatIsNotARegularFileIsSetAsideUnread) {
  struct Case {
    const char* what;
    const char* name;  // where it is put
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a link to another file", "NODE5.RA",
       [&](const std::string& at) { std::filesystem::create_symlink(dir.file("SECRET"), at); }},
      {"a link left as the claimed file", "NODE5.RA.CLAIMED",
       [&](const std::string& at) { std::filesystem::create_symlink(dir.file("SECRET"), at); }},
      {"a directory", "NODE5.RA", [&](const std::string& at) { std::filesystem::create_directory(at); }},
      {"a pipe", "NODE5.RA", [&](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    dir.write("SECRET", encodeMessage("Secret", 1, {"password", ""}));
    std::string at = dir.file(c.name);
    c.make(at);
    std::vector<std::string> notes;
    MessageInbox inbox(messagePath(), fake.waiter, {}, [&](const std::string& n) { notes.push_back(n); });
    EXPECT_EQ(take(inbox), Lines{}) << c.what;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at))) << c.what;
    auto aside = std::filesystem::symlink_status(dir.file("NODE5.RA.ASIDE1"));
    EXPECT_TRUE(std::filesystem::exists(aside)) << c.what;
    ASSERT_EQ(notes.size(), 1u) << c.what;
    EXPECT_NE(notes[0].find("NODE5.RA.ASIDE1"), std::string::npos) << c.what;
    EXPECT_EQ(dir.read("SECRET"), encodeMessage("Secret", 1, {"password", ""})) << c.what;
    append(encodeMessage("Al", 4, {"after", ""}));
    EXPECT_EQ(take(inbox).at(1), "after") << c.what;
    std::filesystem::remove_all(dir.file("NODE5.RA.ASIDE1"));
  }
}

// However many names were set aside (or planted to look so), one more is set aside and a message
// waiting behind it arrives; only the newest few set-aside names stay.
TEST_F(InboxTest, NoCountOfSetAsideNamesStopsTheMessages) {
  for (int k = 1; k <= 999; ++k)
    std::filesystem::create_symlink("SECRET", dir.file("NODE5.RA.ASIDE" + std::to_string(k)));
  std::filesystem::create_symlink("SECRET", dir.file("NODE5.RA"));
  dir.write("NODE5.RA.CLAIMED2", encodeMessage("Al", 4, {"waiting", ""}));
  std::vector<std::string> notes;
  MessageInbox inbox(messagePath(), fake.waiter, {}, [&](const std::string& n) { notes.push_back(n); });
  EXPECT_EQ(take(inbox).at(1), "waiting");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("NODE5.RA.ASIDE1000"), std::string::npos) << notes[0];
  long asides = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    asides += entry.path().filename().string().find(".ASIDE") != std::string::npos;
  EXPECT_EQ(asides, 8);
}

// A semaphore directory that is not there holds nothing; the look says why (the door decides
// whether that is an error), and takes the messages up again once a directory is back under the
// name, a claimed file of the old one forgotten.
TEST_F(InboxTest, AMissingDirectoryHoldsNothingAndIsSaid) {
  MessageInbox missing(dir.file("nowhere/NODE5.RA"), fake.waiter);
  EXPECT_TRUE(take(missing).empty());
  ASSERT_TRUE(missing.directoryGone());
  EXPECT_EQ(missing.directoryGone()->code(), 76);

  dir.mkdir("SEM");
  const std::string path = dir.file("SEM/NODE5.RA");
  MessageInbox inbox(path, fake.waiter);
  dir.write("SEM/NODE5.RA.CLAIMED", encodeMessage("Al", 4, {"held", ""}));
  InboxDelivery held = inbox.collect();  // claimed, not yet delivered
  EXPECT_FALSE(inbox.directoryGone());
  std::filesystem::rename(dir.file("SEM"), dir.file("SEM.OLD"));
  EXPECT_TRUE(take(inbox).empty());
  EXPECT_TRUE(inbox.directoryGone());
  inbox.delivered(held);  // its file went with the directory: nothing to delete, no error
  dir.mkdir("SEM");
  dir.write("SEM/NODE5.RA", encodeMessage("Bo", 2, {"after its return", ""}));
  std::vector<std::string> lines = take(inbox);
  EXPECT_FALSE(inbox.directoryGone());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "after its return");
  EXPECT_TRUE(dir.exists("SEM.OLD/NODE5.RA.CLAIMED")) << "the old directory's files are not the door's any more";
}

}  // namespace
}  // namespace kivot::door
