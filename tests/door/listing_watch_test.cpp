// The listing with a file watch: a change told by the watch is shown at once rather than at the
// next five-second refresh, bursts are gathered, and without a watch the refresh comes as before.
// Also the listing's other ways of drawing less or more: keys already waiting are one refresh, and
// nothing is drawn over the driver's own text (the end of a chat, the time warning) until it has
// been read; the page then comes back as it was.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

class ListingWatchTest : public DoorTest {
 protected:
  // The watch tells of a change of the watched file whose name ends in `name`.
  void changeAt(std::int64_t ms, std::string name, unsigned what = change::kAny) {
    at(ms, [this, name = std::move(name), what] {
      for (const WatchedFile& f : fake.watch.watched)
        if (f.dosPath.size() >= name.size() &&
            f.dosPath.compare(f.dosPath.size() - name.size(), name.size(), name) == 0)
          fake.watch.change(f.dosPath, what);
    });
  }
  int count(std::string_view what) const {
    std::string_view sent = fake.comm.sent;
    int n = 0;
    for (auto at = sent.find(what); at != std::string_view::npos; at = sent.find(what, at + 1)) ++n;
    return n;
  }
  int prompts() const { return count(") To Continue: "); }
  int pages() const { return count("Who is on"); }
  void countPromptsAt(std::int64_t ms, std::vector<int>& into) {
    at(ms, [this, &into] { into.push_back(prompts()); });
  }
};

TEST_F(ListingWatchTest, TheFilesOfThePageAndTheOwnMessageFileAreWatched) {
  callerTypesAt(1000, ">");
  callerTypesAt(2000, "\r");
  std::vector<WatchedFile> firstPage;
  at(900, [&] { firstPage = fake.watch.watched; });
  EXPECT_EQ(run(), 0);
  auto names = [&](const std::vector<WatchedFile>& files) {
    std::vector<std::string> out;
    out.reserve(files.size());
    for (const WatchedFile& f : files) out.push_back(f.dosPath.substr(f.dosPath.find_last_of("/\\") + 1));
    return out;
  };
  std::vector<std::string> shown = names(firstPage);
  ASSERT_GE(shown.size(), 13u);
  EXPECT_EQ(
      std::vector<std::string>(shown.begin(), shown.begin() + 13),
      (std::vector<std::string>{"USERON.BBS", "USERDOES.1", "OTHER.1", "USERDOES.2", "OTHER.2", "USERDOES.3", "OTHER.3",
                                "USERDOES.4", "OTHER.4", "USERDOES.5", "OTHER.5", "NODE3.RA", "NODE3.RA.CLAIMED"}));
  // A message file counts once its writer is done with it, not while it is written.
  EXPECT_EQ(firstPage[11].changes, change::kClosed | change::kMovedIn);
  EXPECT_EQ(names(fake.watch.watched)[1], "USERDOES.6");  // page 2 watches its own nodes
}

TEST_F(ListingWatchTest, ARecordChangeIsDrawnAtOnceWhereTheWatchTellsOfIt) {
  setNode(2, user("Alice Walker", 2400, "Helsinki", 1));
  std::string soon;
  at(2000, [&] { setNode(2, user("Eve Newcomer", 9600, "Turku", 2)); });
  changeAt(2000, "USERON.BBS");
  at(2050, [&] { soon = row(9); });
  callerTypesAt(3000, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(soon.find("Eve Newcomer"), std::string::npos) << soon;
  EXPECT_EQ(pages(), 1);  // drawn in place: the header went once
}

// Where no watch can be had the change comes at the refresh, as it always did.
TEST_F(ListingWatchTest, WithoutAWatchARecordChangeWaitsForTheRefresh) {
  fake.watch.available = false;
  setNode(2, user("Alice Walker", 2400, "Helsinki", 1));
  std::string soon, later;
  at(2000, [&] { setNode(2, user("Eve Newcomer", 9600, "Turku", 2)); });
  changeAt(2000, "USERON.BBS");
  at(2050, [&] { soon = row(9); });
  at(5600, [&] { later = row(9); });
  callerTypesAt(6000, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(soon.find("Alice Walker"), std::string::npos) << soon;
  EXPECT_NE(later.find("Eve Newcomer"), std::string::npos);
}

// A change wakes the listing only where the page shows the file: an occupied node's activity
// file, a free node's label file, USERON.BBS always.
struct ShownFileCase {
  const char* file;
  bool redrawn;
};

class ListingWatchShownFile : public ListingWatchTest, public ::testing::WithParamInterface<ShownFileCase> {};

TEST_P(ListingWatchShownFile, OnlyAChangeOfAFileThePageShowsIsDrawn) {
  setNode(2, user("Alice Walker"));  // node 4 is free
  std::vector<int> counts;
  countPromptsAt(1900, counts);
  changeAt(2000, GetParam().file);
  countPromptsAt(2050, counts);
  callerTypesAt(3000, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[1] - counts[0], GetParam().redrawn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, ListingWatchShownFile,
                         ::testing::Values(ShownFileCase{"USERON.BBS", true}, ShownFileCase{"USERDOES.2", true},
                                           ShownFileCase{"OTHER.2", false}, ShownFileCase{"USERDOES.4", false},
                                           ShownFileCase{"OTHER.4", true}),
                         [](const ::testing::TestParamInfo<ShownFileCase>& param) {
                           std::string name = param.param.file;
                           std::erase(name, '.');
                           return name;
                         });

// kivotnode's logon writes the activity file and then the record: the name and what the caller
// does are drawn together, at once, not after the gathering of a burst.
TEST_F(ListingWatchTest, ALogonOnAFreeNodeIsDrawnWholeAtTheRecord) {
  std::string soon;
  at(2000, [&] { dir.write("USERDOES.2", "Reading the news\r\n"); });
  changeAt(2000, "USERDOES.2");
  at(2010, [&] { setNode(2, user("Eve Newcomer", 9600, "Turku")); });
  changeAt(2010, "USERON.BBS");
  at(2020, [&] { soon = row(9) + "|" + row(10); });
  callerTypesAt(3000, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(soon.find("Eve Newcomer"), std::string::npos) << soon;
  EXPECT_NE(soon.find("> Reading the news"), std::string::npos) << soon;
  EXPECT_EQ(pages(), 1);
}

// A BBS that writes USERON.BBS record by record: at most one redraw in each tenth of a second.
TEST_F(ListingWatchTest, ABurstOfChangesIsGathered) {
  std::vector<int> counts;
  countPromptsAt(1900, counts);
  for (int ms = 2000; ms < 2300; ms += 5) changeAt(ms, "USERON.BBS", change::kWritten);
  countPromptsAt(2300, counts);
  countPromptsAt(2500, counts);
  callerTypesAt(3000, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0], 1);
  EXPECT_GE(counts[1] - counts[0], 2);  // the first at once, the rest gathered
  EXPECT_LE(counts[1] - counts[0], 4);
  EXPECT_EQ(counts[2] - counts[1], 1);  // the last of the burst, once
}

TEST_F(ListingWatchTest, AMessageIsShownOnceItsWriterHasClosedIt) {
  const std::string message = "\x0b]497 John Doe \x0b]496 5:\r\nHello there\r\n\r\n\x0b]258\x01\r\n";
  at(1000, [&] { dir.write("SEM/NODE3.RA", message); });
  changeAt(1000, "NODE3.RA", change::kCreated | change::kWritten);  // still being written: not yet
  std::string early, shown;
  at(1500, [&] { early = fake.comm.sent; });
  changeAt(2000, "NODE3.RA", change::kClosed);
  at(2050, [&] { shown = fake.comm.sent; });
  callerTypesAt(2100, "\r");
  callerTypesAt(2200, "\r");
  callerTypesAt(2300, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(early.find("Hello there"), std::string::npos);
  EXPECT_NE(shown.find("Message from John Doe on node 5:"), std::string::npos);
  EXPECT_EQ(count("Hello there"), 1);
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
}

// A paste of keys the listing does not use: one refresh for all of them, and the same page.
TEST_F(ListingWatchTest, KeysAlreadyWaitingAreOneRefresh) {
  std::vector<int> counts;
  countPromptsAt(900, counts);
  callerTypesAt(1000, std::string(5000, 'x') + "q<");
  countPromptsAt(1100, counts);
  std::vector<std::string> page;
  snapshotAt(1100, page);
  callerTypesAt(1200, "\r");
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[1] - counts[0], 1);
  EXPECT_EQ(page[19], "(>) Forward");
  EXPECT_EQ(page[20], "(S)end Message To Node, (Enter) To Continue:");
}

// A key the listing uses still acts after the unused keys in front of it.
TEST_F(ListingWatchTest, AUsedKeyBehindUnusedOnesStillActs) {
  callerTypesAt(1000, "xxx>");
  std::vector<std::string> page;
  snapshotAt(1100, page);
  callerTypesAt(1200, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(page[19], "(<) Reverse");
  EXPECT_EQ(pages(), 2);
}

// Chat scrolls the screen under the page. Its last words stay while a refresh would come, and the
// page comes back as it was at the caller's next key.
TEST_F(ListingWatchTest, AfterAChatThePageComesBackAtTheNextKey) {
  std::vector<std::string> fresh, held, back;
  snapshotAt(900, fresh);
  at(1000, [&] { fake.keys().pressAlt(scan::kAltC); });
  at(1500, [&] { fake.keys().type("Hi there\r"); });
  at(1600, [&] { fake.keys().type("\x1b"); });
  snapshotAt(6500, held);  // past the refresh the page would have had
  callerTypesAt(7000, "x");
  snapshotAt(7100, back);
  callerTypesAt(8000, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);
  EXPECT_EQ(run(), 0);
  EXPECT_NE(std::find(held.begin(), held.end(), "SysOp Chat Mode Ended."), held.end());
  EXPECT_EQ(back, fresh);
}

// The time warning stays a few seconds while nobody types, then the page comes back.
TEST_F(ListingWatchTest, TheTimeWarningStaysAWhileThenThePageComesBack) {
  dir.write("DOOR.SYS", doorSys("1", "3", "JOHN DOE", "GR", "3"));  // the warning at the 60th second
  std::vector<std::string> fresh, held, back;
  snapshotAt(900, fresh);
  std::optional<std::int64_t> warnedAt;
  for (std::int64_t ms = 55000; ms <= 62000; ms += 20)
    at(ms, [&, ms] {
      if (!warnedAt && fake.comm.sent.find("WARNING") != std::string::npos) warnedAt = ms;
    });
  snapshotAt(66000, held);
  snapshotAt(70000, back);
  callerTypesAt(71000, "\r");
  EXPECT_EQ(run(), 0);
  ASSERT_TRUE(warnedAt);
  EXPECT_LE(*warnedAt, 61000);
  EXPECT_NE(std::find(held.begin(), held.end(), "WARNING -- Time remaining: 2 minutes."), held.end());
  EXPECT_EQ(back, fresh);
}

// An idle listing wakes for its refreshes and when the status bar's minutes change, no more.
TEST_F(ListingWatchTest, AnIdleListingWakesOnlyWhenSomethingIsDue) {
  callerTypesAt(60000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_LE(fake.waiter.waits, 12 + 2 + 2);  // twelve refreshes, a minute change, start-up's
}

}  // namespace
}  // namespace kivot::door::test

namespace kivot::door::test {
namespace {

// On a network file system the watch hears nothing of another machine: there the listing looks at
// the stats of its files every second, so a message or a logon written elsewhere (no event at all
// here) is on the screen within about a second, where the local rules wait for the refresh.
TEST_F(ListingWatchTest, UnderNetworkRulesWhatNoWatchHearsArrivesWithinASecond) {
  const std::string message = "\x0b]497 John Doe \x0b]496 5:\r\nFrom afar\r\n\r\n\x0b]258\x01\r\n";
  for (ShareSetting rules : {ShareSetting::Local, ShareSetting::Network}) {
    SCOPED_TRACE(rules == ShareSetting::Network ? "network" : "local");
    share = rules;
    fake.comm.sent.clear();
    setNode(2, user("Alice Walker", 2400, "Helsinki", 1));
    std::string logonSoon, messageSoon;
    at(1500, [&] {
      setNode(2, user("Eve Newcomer", 9600, "Turku", 2));
      // The fake second passes in no time; another machine writes at a moment of its own.
      struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
      ::utimensat(AT_FDCWD, dir.file("USERON.BBS").c_str(), later, 0);
    });
    at(2700, [&] { logonSoon = fake.comm.sent; });
    at(5600, [&] { dir.write("SEM/NODE3.RA", message); });
    at(6800, [&] { messageSoon = fake.comm.sent; });
    callerTypesAt(12000, "\r\r");
    callerTypesAt(14000, "\r");
    EXPECT_EQ(run(), 0);
    const bool network = rules == ShareSetting::Network;
    EXPECT_EQ(logonSoon.find("Eve Newcomer") != std::string::npos, network);
    EXPECT_EQ(messageSoon.find("From afar") != std::string::npos, network);
    EXPECT_EQ(count("From afar"), 1) << "shown once either way";
    EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
    EXPECT_FALSE(dir.exists("SEM/NODE3.RA.CLAIMED"));
  }
}

}  // namespace
}  // namespace kivot::door::test
