#pragma once
// `kivotspy N`, and Enter on the SysOp's board: the SysOp's terminal becomes node N's console.
// kivotspy makes a pseudo-terminal, passes its slave to the door (which draws its local screen
// there and reads the SysOp's keys there, as on a console of its own), and copies between that and
// its own terminal, which it holds in raw mode and puts back on every way out. The door never holds
// the SysOp's own terminal: once kivotspy has gone, nothing of the door can read or write there.
// Ctrl-] detaches; the call goes on headless.
//
// What the SysOp needs to know stands on his own terminal, never on the caller's: the window's
// title (on terminals of the xterm family) names the node and says that Ctrl-] detaches, and so
// does a line below the door's 25 rows where the terminal has room for one; a terminal smaller than
// the door's 80 x 25 is told there what it cuts off. At the end kivotspy says how the call ended.

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/signal_hub.h"

namespace kivot::spy {

inline constexpr char kDetachKey = 0x1d;  // Ctrl-]

struct AttachRun {
  std::string runDirectory;
  std::optional<uid_t> runDirectoryOwner;  // whom it must belong to (run_dir.h)
  int node = 0;
  std::string term;  // TERM, which the door draws for
  int inFd = 0, outFd = 1;
  std::ostream& err;
  bool chat = false;  // opens the SysOp's chat at once (Alt-C), as the board's C asks
};

// How a watch ended, and the SysOp's words for it ("detached from node 3; the call goes on").
struct WatchEnd {
  enum class Kind { Detached, CallEnded, Refused, DoorGone, TerminalGone, Signal };
  Kind kind = Kind::Detached;
  std::string words;  // empty for a terminal that went away: nobody is left to read them
  int signal = 0;     // for Signal
};

// What a terminal of `rows` x `cols` cuts off of the door's 80 x 25 screen, in the SysOp's words;
// empty when it shows it all.
std::string cutOffNote(int rows, int cols);

// Watches the node on a terminal the caller holds in raw mode already (the board's), until the
// SysOp detaches, the call ends or `hub` asks kivotspy to end. Prints nothing.
WatchEnd watchNode(const AttachRun& run, SignalHub& hub);

// `kivotspy N` on its own terminal: says which node it watches, holds the terminal, and says how the
// watch ended. The exit status: kExitDone after a detach or the end of the call, kExitFailure when
// the door refused or went away. A signal that ends kivotspy ends it as every program ends, with
// ProgramEnd (128 + the signal), once the terminal is put back.
int attachToNode(const AttachRun& run);

}  // namespace kivot::spy
