#pragma once
// kivotspy's end of a node's socket: connecting to a door it may believe, waiting for the door's
// answer, and what the door says as the SysOp's terminal may show it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/spy/run_dir.h"
#include "platform/spy/spy_messages.h"

namespace kivot::spy {

// A connection to the door of `node` in the run directory (through its descriptor), or why there
// is none to be had: none listens, or the kernel says the one that does is not the directory's
// owner nor root (run_dir.h). Nothing has been sent on it.
struct NodeConnection {
  int fd = -1;  // the caller's to close
  std::string problem;
  bool refused = false;  // a door listens, and is not believed
};
NodeConnection connectNode(const RunDirectory& directory, int node);

// What a door says (a caller's name, a line, a refusal) as the SysOp's terminal may show it:
// control codes made visible, the CP437 bytes as UTF-8, so that a door cannot move the cursor,
// set a title or a clipboard, or end a line there.
std::string doorText(std::string_view cp437);

// The next message from the door, waiting at most timeoutMs; nothing when none came in time or
// the door closed the connection first.
std::optional<Message> awaitMessage(int fd, int timeoutMs);

}  // namespace kivot::spy
