#pragma once
// A full disk for the tests of writes that must fail without loss: a child process mounts a small
// tmpfs of its own on a directory, in a private mount namespace (so nothing is seen outside it and
// nothing is left behind), and runs the test's code there. Needs root (or a user namespace's);
// where the namespace or the mount cannot be had the child says so and the test skips.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <functional>
#include <string>

#include "tests/files/files_test_support.h"

namespace kivot::testing {

// What runOnSmallDisk returns when no private tmpfs could be mounted.
inline constexpr int kNoSmallDisk = 124;

// Runs fn (which returns 0 to 123) in a child with a tmpfs of `bytes` on `directory`.
inline int runOnSmallDisk(const std::string& directory, std::size_t bytes, const std::function<int()>& fn) {
  return runInChild(fn, [&] {
    bool mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", directory.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    return mounted ? 0 : kNoSmallDisk;
  });
}

// Fills the file system that holds `directory` with one file of its own, to the last byte.
inline void fillDisk(const std::string& directory) {
  std::string filler = directory + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char block[4096] = {};
  for (std::size_t size = sizeof block; size > 0; size /= 2)
    while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
}

}  // namespace kivot::testing
