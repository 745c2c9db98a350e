#include "web/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace kivot::web {

namespace {

// The whole text as a decimal number of at most `max`.
std::optional<long> wholeNumber(std::string_view text, long max) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > max)
    return std::nullopt;
  return value;
}

// More than any service manager hands one program; a bigger count is a damaged variable.
constexpr long kMostHanded = 64;

}  // namespace

std::variant<std::vector<int>, std::string> handedSockets(const files::EnvironmentLookup& environment, pid_t self) {
  const char* pidText = environment("LISTEN_PID");
  const char* countText = environment("LISTEN_FDS");
  if (countText == nullptr) return std::vector<int>{};
  if (pidText == nullptr) return std::string("LISTEN_FDS is set without LISTEN_PID");
  auto pid = wholeNumber(pidText, 4194304);
  if (!pid) return "LISTEN_PID=\"" + std::string(pidText) + "\" is not a process number";
  if (*pid != self) return std::vector<int>{};  // meant for the process that was started
  auto count = wholeNumber(countText, kMostHanded);
  if (!count) return "LISTEN_FDS=\"" + std::string(countText) + "\" is not a count of sockets";
  std::vector<int> fds;
  fds.reserve(static_cast<std::size_t>(*count));
  for (int i = 0; i < *count; ++i) fds.push_back(kFirstHandedSocket + i);
  return fds;
}

std::variant<HandedListener, std::string> checkHandedListener(int fd) {
  const std::string which = "the handed socket " + std::to_string(fd);
  int type = 0, listening = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return which + " is not a socket";
  length = sizeof listening;
  if (type != SOCK_STREAM || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening)
    return which + " is not a listening stream socket (ListenStream=)";
  sockaddr_storage address{};
  length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (address.ss_family != AF_INET && address.ss_family != AF_INET6))
    return which + " is not a TCP socket (an address and port, not a path)";
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return HandedListener{fd, address.ss_family == AF_INET6};
}

}  // namespace kivot::web
