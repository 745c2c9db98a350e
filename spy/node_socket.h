#pragma once
// kivotspy's end of a node's socket: connecting, and waiting for the door's answer.

#include <optional>
#include <string>

#include "platform/fd_io.h"
#include "platform/spy/spy_messages.h"

namespace kivot::spy {

// A connection to the door listening at `path`; -1 with errno set when there is none.
int connectNode(const std::string& path);

// The SysOp's words for a connection that failed with `error`.
std::string connectProblem(int node, const std::string& path, int error);

// The next message from the door, waiting at most timeoutMs; nothing when none came in time or
// the door closed the connection first.
std::optional<Message> awaitMessage(int fd, int timeoutMs);

}  // namespace kivot::spy
