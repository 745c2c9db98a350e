#include "platform/spy/spy_messages.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivot::spy {

std::size_t fieldCount(MessageKind kind) {
  switch (kind) {
    case MessageKind::Query:
    case MessageKind::Subscribe:
    case MessageKind::Resized:
    case MessageKind::Detach:
    case MessageKind::Detached:
      return 0;
    case MessageKind::Attach:
    case MessageKind::Welcome:
    case MessageKind::Busy:
    case MessageKind::Refused:
    case MessageKind::Ended:
    case MessageKind::Ask:
      return 1;
    case MessageKind::Info:
      return info::kCount;
  }
  return 0;
}

namespace {

bool knownKind(char c) {
  static constexpr std::string_view kKinds = "QIAWBNSXDEUK";
  return kKinds.find(c) != std::string_view::npos;
}

}  // namespace

std::string encodeMessage(const Message& message) {
  std::string out(1, static_cast<char>(message.kind));
  for (const std::string& field : message.fields) {
    std::string text = field;
    std::replace(text.begin(), text.end(), '\n', ' ');
    out += text;
    out += '\n';
  }
  if (out.size() > kMaxMessage) out.resize(kMaxMessage);
  return out;
}

std::optional<Message> decodeMessage(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxMessage || !knownKind(bytes[0])) return std::nullopt;
  Message message;
  message.kind = static_cast<MessageKind>(bytes[0]);
  bytes.remove_prefix(1);
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // a field without its end
    message.fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  if (message.fields.size() != fieldCount(message.kind)) return std::nullopt;
  return message;
}

bool sendMessage(int socketFd, const Message& message, int passFd) {
  std::string bytes = encodeMessage(message);
  iovec iov{bytes.data(), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
  if (passFd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
  }
  ssize_t n;
  do n = sendmsg(socketFd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

Received receiveMessage(int socketFd) {
  Received got;
  char buf[kMaxMessage + 1];
  iovec iov{buf, sizeof buf};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  bool reset = false;
  // A peer that closed with our message unread resets the connection; what it sent before is
  // still there to read once the error has been taken.
  do {
    n = recvmsg(socketFd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == ECONNRESET && !reset) {
      reset = true;
      errno = EINTR;
    }
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    got.status = errno == EAGAIN || errno == EWOULDBLOCK ? Received::Status::Nothing : Received::Status::Closed;
    return got;
  }
  // Every descriptor that came is ours to close, whatever else is wrong with the message.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (got.fd < 0)
        got.fd = fd;
      else
        close(fd);
    }
  }
  if (n == 0) {
    got.status = Received::Status::Closed;
  } else if (auto message = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))
                                ? std::nullopt
                                : decodeMessage(std::string_view(buf, static_cast<std::size_t>(n)))) {
    got.status = Received::Status::Message;
    got.message = std::move(*message);
    return got;
  } else {
    got.status = Received::Status::Garbage;
  }
  if (got.fd >= 0) close(got.fd);
  got.fd = -1;
  return got;
}

bool peerAllowed(const PeerIdentity& peer, uid_t ownUid, std::optional<gid_t> spyGroup) {
  if (peer.uid == ownUid || peer.uid == 0) return true;
  if (!spyGroup) return false;
  return peer.gid == *spyGroup || std::find(peer.groups.begin(), peer.groups.end(), *spyGroup) != peer.groups.end();
}

std::optional<PeerIdentity> peerOf(int socketFd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  PeerIdentity peer{cred.uid, cred.gid, {}};
#ifdef SO_PEERGROUPS
  std::vector<gid_t> groups(64);
  socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
  int got = getsockopt(socketFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size);
  if (got != 0 && errno == ERANGE) {  // size now says how much room the list needs
    groups.resize(size / sizeof(gid_t));
    got = getsockopt(socketFd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size);
  }
  if (got == 0) {
    groups.resize(size / sizeof(gid_t));
    peer.groups = std::move(groups);
  }
#endif
  return peer;
}

}  // namespace kivot::spy
