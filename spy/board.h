#pragma once
// `kivotspy` on a terminal: the SysOp's board, every node of the BBS live on one screen and every
// SysOp action from it. It reads who is on line where the door's listing reads it (online/), and
// what each running door says of its call over the door's node socket; it writes nothing of the
// BBS's but what the SysOp asks for: an online message (through the file layer's safe append, in
// the door's format, and only to a node someone is on), a hang-up or time (through the door).
//
// It is live and idle at once: the file watch tells of a logon, a hang-up or a new activity, the
// run directory's watch of a door starting, the doors' subscriptions of each change of a call, a
// descriptor of each owner process of its end; the five-second look stands in only where no watch
// can be had. Idle, it wakes once a minute, for the minutes it shows.

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>

#include "online/bbs_node_messages.h"

namespace kivot::spy {

struct BoardRun {
  std::string runDirectory;
  std::optional<uid_t> runDirectoryOwner;  // whom it must belong to (run_dir.h)
  std::string raDirectory;                 // with its separator: USERON.BBS, the owner and activity files
  std::string configDirectory;             // with its separator: KIVOT.CFG
  std::string logPath;                     // KIVOT_LOG when it names a file; empty: no log pane
  bool watchFiles = true;                  // KIVOT_WATCH
  bool utf8 = true;                        // the terminal takes UTF-8
  bool monochrome = false;                 // NO_COLOR
  std::string term;
  int inFd = 0, outFd = 1;
  std::ostream& err;
  online::BbsNodeMessages* bbs = nullptr;  // the BBS's own node messages, for a message
};

// The exit status: kExitDone when the SysOp leaves with Q or Esc, kExitFailure when the terminal
// went away; a signal ends kivotspy with ProgramEnd, the terminal put back first.
int runBoard(const BoardRun& run);

}  // namespace kivot::spy
