// Claiming a file that others append to: renamed beside itself, never over a file already there,
// also on a file system that cannot rename without replacing (NFS refuses the flag with EINVAL).
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "files/claim_file.h"
#include "tests/files/files_test_support.h"

namespace kivot::files {
namespace {

using kivot::testing::TempDir;

// What went wrong, or empty when the claims behaved.
std::string claimProblems() {
  TempDir dir;
  dir.write("NODE5.RA", "first");
  if (!renameIfPresent(dir.file("NODE5.RA"), dir.file("NODE5.RA.CLAIMED"))) return "present file not claimed";
  if (dir.exists("NODE5.RA") || dir.read("NODE5.RA.CLAIMED") != "first") return "claim did not move the file";
  if (renameIfPresent(dir.file("NODE5.RA"), dir.file("NODE5.RA.CLAIMED"))) return "absent file claimed";
  dir.write("NODE5.RA", "second");
  if (kivot::testing::dosErrorOf([&] { renameIfPresent(dir.file("NODE5.RA"), dir.file("NODE5.RA.CLAIMED")); }) == 0)
    return "claimed over an existing claim";
  if (dir.read("NODE5.RA.CLAIMED") != "first" || dir.read("NODE5.RA") != "second") return "a refused claim changed files";
  return {};
}

// From here on renameat2 fails as on a file system without RENAME_NOREPLACE.
void refuseRenameWithFlags() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp filter");
    _exit(2);
  }
}

TEST(ClaimFile, RenamesBesideItselfNeverOverAnotherClaim) { EXPECT_EQ(claimProblems(), ""); }

TEST(ClaimFile, TheSameWhereTheFileSystemCannotRenameWithoutReplacing) {
  EXPECT_EXIT(
      {
        refuseRenameWithFlags();
        std::string problems = claimProblems();
        std::fputs(problems.c_str(), stderr);
        _exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kivot::files
