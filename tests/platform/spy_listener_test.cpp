// The door's end of the node's socket as a board sees it: a subscription told of each change of
// the call as it happens and of nothing else, a SysOp key asked for, the watcher's attach and
// detach told to the door's log, and the end of the call said to everyone who listens.
#include "platform/spy_listener.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/spy/run_dir.h"
#include "tests/platform/pty_support.h"
#include "tests/support/temp_dir.h"

namespace kivot {
namespace {

using spy::Message;
using spy::MessageKind;
namespace info = spy::info;

class Listening : public ::testing::Test {
 protected:
  Listening() {
    listener->setEventNote([this](const SpyEvent& e) { events.push_back(e); });
    EXPECT_EQ(listener->listen({run, ""}, {3, "John Doe", "telnet", "auto"}), std::nullopt);
  }

  int connectToDoor() {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, spy::nodeSocketPath(run, 3).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  int subscribe() {
    int fd = connectToDoor();
    EXPECT_TRUE(spy::sendMessage(fd, {MessageKind::Subscribe, {}}));
    return fd;
  }

  // One wait of the door: the listener's descriptors polled and what poll said served.
  void turn(int ms = 20) {
    std::vector<pollfd> fds;
    listener->addPollFds(fds);
    poll(fds.data(), fds.size(), ms);
    listener->serve(fds.data(), fds.size());
  }
  // The next message on fd, the door served meanwhile; nothing within a few seconds.
  std::optional<Message> next(int fd) {
    for (int i = 0; i < 250; ++i) {
      spy::Received got = spy::receiveMessage(fd);
      if (got.fd >= 0) close(got.fd);
      if (got.status == spy::Received::Status::Message) return got.message;
      if (got.status != spy::Received::Status::Nothing) return std::nullopt;
      turn();
    }
    return std::nullopt;
  }
  // True when the door has nothing more to say on fd for now.
  bool quiet(int fd) {
    for (int i = 0; i < 5; ++i) turn(5);
    return spy::receiveMessage(fd).status == spy::Received::Status::Nothing;
  }
  static std::int64_t number(const Message& m, std::size_t field) { return std::stoll(m.fields.at(field)); }
  static std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

  testing::TempDir dir;
  std::string run = dir.file("run");
  HostConsole console{{.headless = true}};
  std::unique_ptr<SpyListener> listener = std::make_unique<SpyListener>(console);
  std::vector<SpyEvent> events;
  std::string me = getpwuid(geteuid())->pw_name;
};

TEST_F(Listening, ASubscriberIsToldEachChangeAsItHappensAndNothingElse) {
  int board = subscribe();
  auto first = next(board);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->kind, MessageKind::Info);
  EXPECT_EQ(first->fields[info::kCaller], "John Doe");
  EXPECT_EQ(first->fields[info::kCharset], "auto");
  EXPECT_EQ(first->fields[info::kTimeUp], "0");
  EXPECT_EQ(first->fields[info::kLastKey], "0");
  EXPECT_LE(std::llabs(number(*first, info::kSince) - (now())), 2);
  EXPECT_TRUE(quiet(board));

  listener->charsetDecided("utf-8");
  auto decided = next(board);
  ASSERT_TRUE(decided);
  EXPECT_EQ(decided->fields[info::kCharset], "utf-8");

  listener->timeLeft(600000);
  auto timed = next(board);
  ASSERT_TRUE(timed);
  EXPECT_LE(std::llabs(number(*timed, info::kTimeUp) - (now() + 600)), 2);
  listener->timeLeft(599600);  // the same end, asked a moment later
  EXPECT_TRUE(quiet(board));
  listener->timeLeft(660000);  // a minute given
  auto given = next(board);
  ASSERT_TRUE(given);
  EXPECT_LE(std::llabs(number(*given, info::kTimeUp) - (now() + 660)), 2);

  // The first key is told at once; keys soon after it only once the board could show them.
  listener->callerTyped();
  auto typed = next(board);
  ASSERT_TRUE(typed);
  EXPECT_LE(std::llabs(number(*typed, info::kLastKey) - (now())), 2);
  EXPECT_EQ(listener->msUntilDue(), -1);
  listener->callerTyped();
  EXPECT_TRUE(quiet(board));
  EXPECT_GT(listener->msUntilDue(), (SpyListener::kTypingTellSeconds - 2) * 1000);
  EXPECT_LE(listener->msUntilDue(), SpyListener::kTypingTellSeconds * 1000);
  close(board);
}

TEST_F(Listening, AQueryIsAnsweredWithTheCallAsItStands) {
  listener->charsetDecided("cp437");
  listener->callerTyped();
  int peer = connectToDoor();
  ASSERT_TRUE(spy::sendMessage(peer, {MessageKind::Query, {}}));
  auto answer = next(peer);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->fields[info::kCharset], "cp437");
  EXPECT_LE(std::llabs(number(*answer, info::kLastKey) - (now())), 2);
  close(peer);
}

TEST_F(Listening, AnAskedKeyIsPressedOnTheLocalKeyboard) {
  int board = subscribe();
  ASSERT_TRUE(next(board));
  struct Case {
    std::string_view asked;
    std::uint8_t scan;
  } cases[] = {
      {spy::kAskHangUp, scan::kAltH}, {spy::kAskMoreTime, scan::kAltEquals}, {spy::kAskLessTime, scan::kAltMinus}};
  for (const Case& c : cases) {
    ASSERT_TRUE(spy::sendMessage(board, {MessageKind::Ask, {std::string(c.asked)}}));
    for (int i = 0; i < 100 && !console.keyboard().peekKey(); ++i) turn();
    EXPECT_EQ(console.keyboard().readKey(), (BiosKey{0, c.scan, true})) << c.asked;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, SpyEvent::Kind::Asked);
    EXPECT_EQ(events.back().who, me);
    EXPECT_EQ(events.back().what, c.asked);
  }
  // A word that names no key presses none, and the board stays subscribed.
  events.clear();
  ASSERT_TRUE(spy::sendMessage(board, {MessageKind::Ask, {"format c:"}}));
  EXPECT_TRUE(quiet(board));
  EXPECT_FALSE(console.keyboard().peekKey());
  EXPECT_TRUE(events.empty());
  listener->charsetDecided("utf-8");
  EXPECT_TRUE(next(board));
  close(board);
}

TEST_F(Listening, TheWatchersComingAndGoingIsToldToTheLogAndTheBoards) {
  int board = subscribe();
  ASSERT_TRUE(next(board));
  testing_pty::PtyPair pty;
  int spy = connectToDoor();
  ASSERT_TRUE(spy::sendMessage(spy, {MessageKind::Attach, {"xterm"}}, pty.slave));
  auto welcome = next(spy);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->kind, MessageKind::Welcome);
  EXPECT_EQ(welcome->fields[0], "John Doe");
  auto watched = next(board);
  ASSERT_TRUE(watched);
  EXPECT_EQ(watched->fields[info::kWatchedBy], me);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SpyEvent::Kind::Attached);
  EXPECT_EQ(events[0].who, me);

  ASSERT_TRUE(spy::sendMessage(spy, {MessageKind::Detach, {}}));
  auto detached = next(spy);
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->kind, MessageKind::Detached);
  auto unwatched = next(board);
  ASSERT_TRUE(unwatched);
  EXPECT_EQ(unwatched->fields[info::kWatchedBy], "");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, SpyEvent::Kind::Detached);
  EXPECT_EQ(events[1].who, me);
  close(spy);
  close(board);
}

TEST_F(Listening, EveryoneListeningHearsHowTheCallEnded) {
  int board = subscribe();
  ASSERT_TRUE(next(board));
  testing_pty::PtyPair pty;
  int spy = connectToDoor();
  ASSERT_TRUE(spy::sendMessage(spy, {MessageKind::Attach, {"xterm"}}, pty.slave));
  ASSERT_TRUE(next(spy));
  ASSERT_TRUE(next(board));
  listener->callEnding("time-up");
  listener.reset();
  for (int fd : {spy, board}) {
    spy::Received got = spy::receiveMessage(fd);
    ASSERT_EQ(got.status, spy::Received::Status::Message);
    EXPECT_EQ(got.message.kind, MessageKind::Ended);
    EXPECT_EQ(got.message.fields[0], "time-up");
    EXPECT_EQ(spy::receiveMessage(fd).status, spy::Received::Status::Closed);
    close(fd);
  }
}

TEST_F(Listening, SubscribersAreBoundedTheOldestMakingRoom) {
  std::vector<int> boards;
  for (std::size_t i = 0; i <= SpyListener::kMaxSubscribers; ++i) {
    boards.push_back(subscribe());
    ASSERT_TRUE(next(boards.back()));
  }
  EXPECT_EQ(spy::receiveMessage(boards.front()).status, spy::Received::Status::Closed);
  listener->charsetDecided("utf-8");
  for (std::size_t i = 1; i < boards.size(); ++i) EXPECT_TRUE(next(boards[i])) << i;
  for (int fd : boards) close(fd);
}

}  // namespace
}  // namespace kivot
