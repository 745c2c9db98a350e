// The error code every program's trap reports for an exception.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "files/dos_error.h"

namespace kivot::files {
namespace {

TEST(TrappedError, CodesOfTheFailures) {
  auto codeOf = [](auto failure) {
    try {
      throw failure;
    } catch (...) {
      return trappedError(std::current_exception()).code;
    }
  };
  EXPECT_EQ(codeOf(DosError(62, "read HEADER.ANS")), 62);
  EXPECT_EQ(codeOf(std::bad_alloc()), 7);
  EXPECT_EQ(codeOf(std::out_of_range("x")), 5);
  EXPECT_EQ(codeOf(std::length_error("x")), 5);
  EXPECT_EQ(codeOf(std::invalid_argument("x")), 5);
}

TEST(TrappedError, DetailNamesWhatFailed) {
  try {
    throw DosError(76, "Path not found: open /bbs/ra/USERON.BBS");
  } catch (...) {
    EXPECT_EQ(trappedError(std::current_exception()).detail, "Path not found: open /bbs/ra/USERON.BBS");
  }
}

}  // namespace
}  // namespace kivot::files
