#pragma once
// Starts the real door for a benchmark: the caller's line on handle 3 (fd:3), the three
// directories all `dir`, DOOR.SYS in it, standard input, output and error on /dev/null so that
// it runs without a local screen. Returns the door's process; `line` is closed here.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace kivot::bench {

inline pid_t startDoor(const std::string& kivot, const std::string& dir, int line,
                       const std::vector<std::pair<const char*, const char*>>& moreEnvironment = {}) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(line, 3);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (const char* v : {"RA", "FLAXU", "KIVOT"}) ::setenv(v, dir.c_str(), 1);
    ::setenv("KIVOT_COM1", "fd:3", 1);
    for (const auto& [name, value] : moreEnvironment) ::setenv(name, value, 1);
    const std::string drop = dir + "/DOOR.SYS";
    ::execl(kivot.c_str(), kivot.c_str(), drop.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(line);
  return pid;
}

}  // namespace kivot::bench
