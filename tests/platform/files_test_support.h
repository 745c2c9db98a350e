#pragma once
// What the tests of the file layer, the formats and the cleaner share: a temporary directory, an
// environment variable set for one test, and a way to run code without root's right to ignore
// file permissions.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/files/dos_error.h"

namespace kivot::testing {

// The code of the DosError that `operation` throws, or 0 when it throws none.
inline int dosErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const files::DosError& e) {
    return e.code();
  }
  return 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivot-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Open to every user, so that code run unprivileged can reach it.
    std::filesystem::permissions(path_, std::filesystem::perms::all);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view bytes) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }
  void mkdir(std::string_view name) const { std::filesystem::create_directories(file(name)); }

 private:
  std::string path_;
};

// Sets (or, with nullptr, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const char* value) {
    if (value)
      ::setenv(name_.c_str(), value, 1);
    else
      ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Exit status of runUnprivileged when the user could not be changed.
inline constexpr int kCannotDropRoot = 125;

// Runs fn in a child process (after `prepare`, when given) and returns fn's result (0 to 124),
// or -1 when the child died.
inline int runInChild(const std::function<int()>& fn, const std::function<int()>& prepare = {}) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (prepare) {
      int failed = prepare();
      if (failed != 0) ::_exit(failed);
    }
    int result = -1;
    try {
      result = fn();
    } catch (...) {
    }
    ::_exit(result < 0 || result > 124 ? 124 : result);
  }
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs fn in a child process as user "nobody" when the tests run as root (so that file
// permissions hold), as is otherwise; kCannotDropRoot when the user could not be changed.
inline int runUnprivileged(const std::function<int()>& fn) {
  return runInChild(fn, [] {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0) return 0;
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    return dropped ? 0 : kCannotDropRoot;
  });
}

}  // namespace kivot::testing
