#pragma once
// A soak of the online-message path: sender processes append messages to one node's NODE<n>.RA
// the way the door sends them (one write each), while that node's inbox claims the file at a
// fixed interval. Afterwards every message must have arrived exactly once and whole. Shared by
// the test in `make test` and the longer run of tests/tools/message_soak.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/message_file.h"
#include "door/message_inbox.h"
#include "files/text_file.h"

namespace kivot::door::soak {

struct Figures {
  int senders = 0;
  int messagesEach = 0;
  int received = 0;
  int lost = 0;
  int duplicated = 0;
  int torn = 0;
  int claims = 0;
};

// Waits by sleeping: the inbox's only waits are its bounded pauses for writers.
class SleepingWaiter final : public Waiter {
 public:
  void waitForInput(int timeoutMs) override { sleepMs(timeoutMs); }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

inline std::vector<std::string> bodyOf(int sender, int message) {
  std::string tag = "sender " + std::to_string(sender) + " message " + std::to_string(message);
  std::vector<std::string> body = {tag};
  for (int i = 0; i < 1 + message % 5; ++i) body.push_back(tag + " line " + std::to_string(i) + std::string(30, 'x'));
  body.emplace_back();
  return body;
}

// Sends from a child process; returns only in the parent.
inline pid_t startSender(const std::string& messagePath, int sender, int messages) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    std::mt19937 rng(static_cast<unsigned>(sender));
    for (int m = 1; m <= messages; ++m) {
      files::appendToFile(messagePath, encodeMessage("Sender " + std::to_string(sender), sender, bodyOf(sender, m)));
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    }
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

// Counts the messages in the lines received: each must be a header, exactly the body its first
// line names, and an end line.
inline void tally(const std::vector<std::string>& lines, std::map<std::pair<int, int>, int>& seen, Figures& f) {
  std::size_t i = 0;
  while (i < lines.size()) {
    if (kindOf(lines[i]) != MessageLineKind::Header || i + 1 >= lines.size()) {
      ++f.torn;
      ++i;
      continue;
    }
    int sender = 0, message = 0;
    if (std::sscanf(lines[i + 1].c_str(), "sender %d message %d", &sender, &message) != 2) {
      ++f.torn;
      ++i;
      continue;
    }
    std::vector<std::string> body = bodyOf(sender, message);
    bool whole = i + 1 + body.size() < lines.size() &&
                 std::equal(body.begin(), body.end(), lines.begin() + static_cast<long>(i + 1)) &&
                 kindOf(lines[i + 1 + body.size()]) == MessageLineKind::Stop &&
                 headerText(lines[i]) == "Message from Sender " + std::to_string(sender) + " on node " +
                                             std::to_string(sender) + ":";
    if (!whole) {
      ++f.torn;
      ++i;
      continue;
    }
    ++seen[{sender, message}];
    ++f.received;
    i += body.size() + 2;
  }
}

inline Figures run(const std::string& directory, int senders, int messagesEach, int claimIntervalMs, bool useLeases) {
  Figures f;
  f.senders = senders;
  f.messagesEach = messagesEach;
  std::string messagePath = directory + "/NODE9.RA";
  SleepingWaiter waiter;
  MessageInbox inbox(messagePath, waiter, InboxOptions{.useLeases = useLeases});
  std::vector<pid_t> children;
  for (int s = 1; s <= senders; ++s) children.push_back(startSender(messagePath, s, messagesEach));
  std::map<std::pair<int, int>, int> seen;
  std::vector<std::string> received;
  auto look = [&] {
    ++f.claims;
    for (std::string& line : inbox.collect()) received.push_back(std::move(line));
  };
  std::size_t running = children.size();
  while (running > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(claimIntervalMs));
    look();
    for (pid_t& pid : children) {
      int status = 0;
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        --running;
      }
    }
  }
  // The last claims: without leases a claimed file goes once its size has held still.
  for (int i = 0; i < 3; ++i) look();
  tally(received, seen, f);
  for (int s = 1; s <= senders; ++s)
    for (int m = 1; m <= messagesEach; ++m) {
      int n = seen.count({s, m}) ? seen[{s, m}] : 0;
      if (n == 0) ++f.lost;
      if (n > 1) f.duplicated += n - 1;
    }
  return f;
}

}  // namespace kivot::door::soak
