#include "spy/node_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "formats/cp437.h"
#include "formats/visible_controls.h"

namespace kivot::spy {

namespace {

// A connection to the socket at `path`; -1 with errno set when there is none.
int connectTo(const std::string& path) {
  sockaddr_un a{};
  if (path.size() >= sizeof a.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int r;
  do r = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// The SysOp's words for a connection that failed with `error`.
std::string connectProblem(int node, const std::string& path, int error) {
  switch (error) {
    case ENOENT:
      return "no door is running on node " + std::to_string(node) + " (no " + path + ")";
    case ECONNREFUSED:
      return "the door of node " + std::to_string(node) + " is gone (" + path + " is left over)";
    case EACCES:
    case EPERM:
      return "you may not watch node " + std::to_string(node) + " (" + path + ": " + std::strerror(error) + ")";
    default:
      return path + ": " + std::strerror(error);
  }
}

}  // namespace

NodeConnection connectNode(const RunDirectory& directory, int node) {
  NodeConnection connection;
  OwnedFd fd(connectTo(directory.socketPath(node)));
  if (fd.get() < 0) {
    connection.problem = connectProblem(node, nodeSocketPath(directory.path(), node), errno);
    return connection;
  }
  if (auto problem = peerProblem(fd.get(), directory, node)) {
    connection.problem = *problem;
    connection.refused = true;
    return connection;
  }
  connection.fd = fd.release();
  return connection;
}

std::string doorText(std::string_view cp437) { return cp437ToUtf8(visibleControls(cp437)); }

std::optional<Message> awaitMessage(int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Received got = receiveMessage(fd);
    if (got.fd >= 0) close(got.fd);
    if (got.status == Received::Status::Message) return got.message;
    if (got.status != Received::Status::Nothing) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int left = msUntil(deadline);
    if (left == 0 || (poll(&p, 1, left) < 0 && errno != EINTR)) return std::nullopt;
  }
}

}  // namespace kivot::spy
