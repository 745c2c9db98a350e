#pragma once
// kivotspy's command line: alone on a terminal it opens the SysOp's board (spy/board.h); not on
// a terminal, or with --list, it lists the doors running, and with --json as one JSON document; a
// node number attaches to that node's door (spy/attach.h).

#include <sys/types.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "online/bbs_node_messages.h"

namespace kivot::spy {

struct KivotspyRun {
  std::span<const char* const> arguments;  // after the program's name
  std::string runDirectory;                // as KIVOT_RUN and the user settle it
  std::optional<uid_t> runDirectoryOwner;  // whom it must belong to (run_dir.h)
  std::string term;
  std::ostream& out;
  std::ostream& err;
  // What the board reads besides the doors: the directories of RA and FLAXU (with their
  // separators), KIVOT_LOG's value, KIVOT_WATCH's, and what the terminal takes.
  std::string raDirectory, configDirectory, logValue, watchValue;
  bool utf8 = true;
  bool monochrome = false;
  int inFd = 0, outFd = 1;
  online::BbsNodeMessages* bbs = nullptr;  // the BBS's own node messages, for the board's messages
};

extern const char* const kKivotspyHelp;

int runKivotspy(const KivotspyRun& run);

}  // namespace kivot::spy
