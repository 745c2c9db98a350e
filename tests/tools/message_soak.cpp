// message_soak [senders] [messages each] [claim interval ms] [leases 1/0] [directory]: a longer
// run of the online-message soak, printing its figures.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/door/message_soak.h"

int main(int argc, char** argv) {
  auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  int senders = arg(1, 16), messages = arg(2, 2000), interval = arg(3, 300);
  bool leases = arg(4, 1) != 0;
  std::string dir = argc > 5 ? argv[5] : "";
  bool own = dir.empty();
  if (own) {
    dir = (std::filesystem::temp_directory_path() / "kivot-soak-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
      std::perror("mkdtemp");
      return 2;
    }
  }
  auto f = kivot::door::soak::run(dir, senders, messages, interval, leases);
  std::printf("senders %d, messages %d each, %d sent, %d received, %d claims (%s)\n", f.senders, f.messagesEach,
              f.senders * f.messagesEach, f.received, f.claims, leases ? "leases" : "size watch");
  std::printf("lost %d, duplicated %d, torn %d\n", f.lost, f.duplicated, f.torn);
  if (own) std::filesystem::remove_all(dir);
  return f.lost == 0 && f.duplicated == 0 && f.torn == 0 ? 0 : 1;
}
