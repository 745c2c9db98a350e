#pragma once
// A soak of the online-message path: sender processes append messages to one node's NODE<n>.RA
// the way the door sends them (one write each), while that node's inbox claims the file at a
// fixed interval. Some senders are slow: they keep the file open for a while before and between
// their writes (a paused process, a slow network file system). Afterwards every message must have
// arrived exactly once and whole, and each within a look or two of its sending, also while a slow
// sender still holds a claimed file. Shared by the test in `make test` and the longer run of
// tests/tools/message_soak.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/message_file.h"
#include "door/message_inbox.h"
#include "files/text_file.h"
#include "platform/watch/inotify_watch.h"
#include "tests/door/inbox_lines.h"

namespace kivot::door::soak {

struct Settings {
  int senders = 8;  // each opens, writes and closes for every message
  int messagesEach = 200;
  int pauseMaxUs = 4000;  // between two messages of one of them
  int slowSenders = 0;    // each keeps the file open for all its messages
  int slowMessagesEach = 0;
  int holdMinMs = 1000, holdMaxMs = 30000;  // before, between and after their writes
  int claimIntervalMs = 200;
  bool useLeases = true;
  // Looks come as the door's listing makes them with a watch: as soon as it tells of a change,
  // and after claimIntervalMs without one.
  bool watched = false;
};

struct Figures {
  int sent = 0;
  int received = 0;
  int lost = 0;
  int duplicated = 0;
  int torn = 0;
  int looks = 0;
  int mostLooksToArrive = 0;  // counted from the first look that began after the message was sent
  double seconds = 0;
};

// Waits by sleeping: the inbox's only waits are its bounded pauses for writers.
class SleepingWaiter final : public Waiter {
 public:
  void waitForInput(int timeoutMs) override { sleepMs(timeoutMs); }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Milliseconds on the monotonic clock, which all the processes share.
inline long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::vector<std::string> bodyOf(int sender, int message, long long sentAtMs) {
  std::string tag = "sender " + std::to_string(sender) + " message " + std::to_string(message);
  std::vector<std::string> body = {tag, "sent at " + std::to_string(sentAtMs)};
  for (int i = 0; i < 1 + message % 5; ++i) body.push_back(tag + " line " + std::to_string(i) + std::string(30, 'x'));
  body.emplace_back();
  return body;
}

inline std::string messageOf(int sender, int message) {
  return encodeMessage("Sender " + std::to_string(sender), sender, bodyOf(sender, message, nowMs()));
}

inline void sleepMs(long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sends from a child process; returns only in the parent. A slow sender opens the file once and
// holds it open from before its first write to after its last.
inline pid_t startSender(const std::string& messagePath, int sender, int messages, bool slow, const Settings& s) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    std::mt19937 rng(static_cast<unsigned>(sender));
    auto hold = [&] {
      sleepMs(s.holdMinMs + static_cast<long long>(rng() % static_cast<unsigned>(s.holdMaxMs - s.holdMinMs + 1)));
    };
    if (slow) {
      int fd = ::open(messagePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) ::_exit(1);
      for (int m = 1; m <= messages; ++m) {
        hold();
        std::string bytes = messageOf(sender, m);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) status = 1;
      }
      hold();
      ::close(fd);
    } else {
      for (int m = 1; m <= messages; ++m) {
        files::appendToFile(messagePath, messageOf(sender, m));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(s.pauseMaxUs + 1)));
      }
    }
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

struct Arrival {
  int count = 0;
  int look = 0;  // of the first arrival
  long long sentAtMs = 0;
};

// Counts the messages in the lines received: each must be a header, exactly the body its first
// lines name, and an end line. lookOf[i] is the look that brought line i.
inline void tally(const std::vector<std::string>& lines, const std::vector<int>& lookOf,
                  std::map<std::pair<int, int>, Arrival>& seen, Figures& f) {
  std::size_t i = 0;
  while (i < lines.size()) {
    int sender = 0, message = 0;
    long long sentAt = 0;
    if (kindOf(lines[i]) != MessageLineKind::Header || i + 2 >= lines.size() ||
        std::sscanf(lines[i + 1].c_str(), "sender %d message %d", &sender, &message) != 2 ||
        std::sscanf(lines[i + 2].c_str(), "sent at %lld", &sentAt) != 1) {
      ++f.torn;
      ++i;
      continue;
    }
    std::vector<std::string> body = bodyOf(sender, message, sentAt);
    bool whole = i + 1 + body.size() < lines.size() &&
                 std::equal(body.begin(), body.end(), lines.begin() + static_cast<long>(i + 1)) &&
                 kindOf(lines[i + 1 + body.size()]) == MessageLineKind::Stop &&
                 headerText(lines[i]) ==
                     "Message from Sender " + std::to_string(sender) + " on node " + std::to_string(sender) + ":";
    if (!whole) {
      ++f.torn;
      ++i;
      continue;
    }
    Arrival& a = seen[{sender, message}];
    if (a.count++ == 0) a = {1, lookOf[i + 1 + body.size()], sentAt};
    ++f.received;
    i += body.size() + 2;
  }
}

inline Figures run(const std::string& directory, const Settings& s) {
  Figures f;
  auto start = nowMs();
  std::string messagePath = directory + "/NODE9.RA";
  SleepingWaiter waiter;
  MessageInbox inbox(messagePath, waiter, InboxOptions{.useLeases = s.useLeases});
  std::vector<pid_t> children;
  int all = s.senders + s.slowSenders;
  for (int n = 1; n <= all; ++n) {
    bool slow = n > s.senders;
    children.push_back(startSender(messagePath, n, slow ? s.slowMessagesEach : s.messagesEach, slow, s));
  }
  std::vector<std::string> received;
  std::vector<int> lookOf;
  std::vector<long long> lookStarts;
  auto look = [&] {
    lookStarts.push_back(nowMs());
    for (std::string& line : test::take(inbox)) {
      received.push_back(std::move(line));
      lookOf.push_back(f.looks);
    }
    ++f.looks;
  };
  InotifyWatch watch;
  if (s.watched) watch.watchFiles(inbox.watchList(1));
  std::size_t running = children.size();
  while (running > 0) {
    if (s.watched && watch.pollFd() >= 0) {
      pollfd p{watch.pollFd(), POLLIN, 0};
      ::poll(&p, 1, s.claimIntervalMs);
      watch.takeChanges();
    } else {
      sleepMs(s.claimIntervalMs);
    }
    look();
    for (pid_t& pid : children) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        --running;
      }
    }
  }
  // The last looks: without leases a claimed file goes once its size has held still.
  for (int i = 0; i < 3; ++i) look();
  std::map<std::pair<int, int>, Arrival> seen;
  tally(received, lookOf, seen, f);
  for (int n = 1; n <= all; ++n) {
    int messages = n > s.senders ? s.slowMessagesEach : s.messagesEach;
    for (int m = 1; m <= messages; ++m) {
      ++f.sent;
      auto it = seen.find({n, m});
      if (it == seen.end()) {
        ++f.lost;
        continue;
      }
      f.duplicated += it->second.count - 1;
      auto firstAfter = std::lower_bound(lookStarts.begin(), lookStarts.end(), it->second.sentAtMs);
      int looks = it->second.look - static_cast<int>(firstAfter - lookStarts.begin()) + 1;
      f.mostLooksToArrive = std::max(f.mostLooksToArrive, looks);
    }
  }
  f.seconds = static_cast<double>(nowMs() - start) / 1000;
  return f;
}

}  // namespace kivot::door::soak
