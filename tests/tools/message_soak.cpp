// message_soak [senders] [messages each] [slow senders] [messages each] [hold min ms] [hold max ms]
//              [claim interval ms] [leases 1/0] [directory] [watched 1/0]
// A longer run of the online-message soak, printing its figures. By default 16 senders send 2000
// messages each, up to 0.1 s apart, while 6 slow senders keep the file open 1 to 30 s before,
// between and after each of their 5 messages.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/door/message_soak.h"

int main(int argc, char** argv) {
  auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  kivot::door::soak::Settings s;
  s.senders = arg(1, 16);
  s.messagesEach = arg(2, 2000);
  s.pauseMaxUs = 100000;
  s.slowSenders = arg(3, 6);
  s.slowMessagesEach = arg(4, 5);
  s.holdMinMs = arg(5, 1000);
  s.holdMaxMs = arg(6, 30000);
  s.claimIntervalMs = arg(7, 300);
  s.useLeases = arg(8, 1) != 0;
  std::string dir = argc > 9 ? argv[9] : "";
  s.watched = arg(10, 0) != 0;
  bool own = dir.empty();
  if (own) {
    dir = (std::filesystem::temp_directory_path() / "kivot-soak-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
      std::perror("mkdtemp");
      return 2;
    }
  }
  auto f = kivot::door::soak::run(dir, s);
  std::printf("%d senders x %d messages, %d slow senders x %d messages holding the file %d to %d ms (%s%s)\n",
              s.senders, s.messagesEach, s.slowSenders, s.slowMessagesEach, s.holdMinMs, s.holdMaxMs,
              s.useLeases ? "leases" : "size watch", s.watched ? ", looks as the file watch tells" : "");
  std::printf("%d sent, %d received, %d looks %d ms apart, %.1f s\n", f.sent, f.received, f.looks, s.claimIntervalMs,
              f.seconds);
  std::printf("lost %d, duplicated %d, torn %d, at most %d looks to arrive\n", f.lost, f.duplicated, f.torn,
              f.mostLooksToArrive);
  if (own) std::filesystem::remove_all(dir);
  return f.lost == 0 && f.duplicated == 0 && f.torn == 0 ? 0 : 1;
}
