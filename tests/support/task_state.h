#pragma once
// What the kernel says a process or thread is doing, so that a test can act the moment the code
// under test blocks (instead of sleeping a fixed time).

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kivot::testing {

// The state letter of a /proc stat file ('S' asleep in the kernel, 'R' running); '?' when the file
// cannot be read.
inline char taskState(const std::string& statPath) {
  std::ifstream stat(statPath);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');  // the command name in parentheses may hold anything
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

inline char processState(pid_t pid) { return taskState("/proc/" + std::to_string(pid) + "/stat"); }
// A thread of this process.
inline char threadState(pid_t tid) { return taskState("/proc/self/task/" + std::to_string(tid) + "/stat"); }

}  // namespace kivot::testing
