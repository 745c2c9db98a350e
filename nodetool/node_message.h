#pragma once
// `kivotnode message`: an online message from a script or a BBS event ("going down in five
// minutes") to the caller on one node or to every caller on line, appended to each node's
// NODE<n>.RA in the door's message format, as the door's own send appends it. A free node gets
// nothing, as the door's send refuses it.

#include <istream>
#include <ostream>
#include <string>

#include "nodetool/command_line.h"

namespace kivot::nodetool {

struct MessageRun {
  std::string raDirectory;      // USERON.BBS and the owner files: who is on
  std::string configDirectory;  // KIVOT.CFG: the semaphore directory and the node count
  std::istream* in;             // the text for "-"
  std::ostream& out;
  std::ostream& err;
  online::BbsNodeMessages* bbs = nullptr;  // the BBS's own node messages, when it has them
};

// What is read of standard input at most: a message is 20 lines of 70 characters.
inline constexpr std::size_t kMaxMessageInput = 64 * 1024;

// The exit status: kExitDone once the message went to every node asked for (a line on `out` for
// each); kExitFileError with "nobody is on node N" (or "nobody is on line") on `err` when it went
// nowhere; kExitUsage for a text that is no message. File errors throw.
int sendNodeMessage(const SendMessage& message, const MessageRun& run);

}  // namespace kivot::nodetool
