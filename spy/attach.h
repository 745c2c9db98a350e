#pragma once
// `kivotspy N`: the SysOp's terminal becomes node N's console. kivotspy makes a pseudo-terminal,
// passes its slave to the door (which draws its local screen there and reads the SysOp's keys
// there, as on a console of its own), and copies between that and its own terminal, which it
// holds in raw mode and puts back on every way out. The door never holds the SysOp's own
// terminal: once kivotspy has gone, nothing of the door can read or write there. Ctrl-] detaches;
// the call goes on headless.

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>

namespace kivot::spy {

inline constexpr char kDetachKey = 0x1d;  // Ctrl-]

struct AttachRun {
  std::string runDirectory;
  std::optional<uid_t> runDirectoryOwner;  // whom it must belong to (run_dir.h)
  int node = 0;
  std::string term;  // TERM, which the door draws for
  int inFd = 0, outFd = 1;
  std::ostream& err;
};

// The exit status: 0 after a detach or the end of the call, 1 when the door refused or went away,
// 128 + the signal that ended kivotspy.
int attachToNode(const AttachRun& run);

}  // namespace kivot::spy
