#include "tests/e2e/harness/web_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <cerrno>
#include <stdexcept>

namespace kivot::e2e {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

WebConnection::WebConnection(int port, int family, int receiveBuffer) {
  fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket");
  if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *in6;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *in;
  }
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

WebConnection::~WebConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool WebConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool WebConnection::readSome(int ms) {
  if (closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, ms);
  if (ready <= 0) return true;
  char buffer[65536];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  closed_ = true;  // end of file, or reset
  return false;
}

void WebConnection::readWaiting() {
  std::size_t before;
  do {
    before = received_.size();
    readSome(0);
  } while (received_.size() != before);
}

bool WebConnection::readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done(received_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !readSome(static_cast<int>(left))) return done(received_);
  }
  return true;
}

bool WebConnection::waitClosed(std::chrono::milliseconds timeout) {
  readUntil([this](const std::string&) { return closed_; }, timeout);
  return closed_;
}

bool WebConnection::waitReset(std::chrono::milliseconds timeout) {
  pollfd p{fd_, 0, 0};  // POLLERR and POLLHUP are told whatever is asked
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

std::optional<HttpAnswer> parseAnswer(std::string_view bytes, bool head, bool headerOnly) {
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  parser.skip(head);
  parser.body_limit(64 * 1024 * 1024);
  boost::beast::error_code error;
  std::size_t used = 0;
  while (used < bytes.size() && !parser.is_done() && !(headerOnly && parser.is_header_done())) {
    const std::size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
    if (error == http::error::need_more) break;
    if (error) return std::nullopt;
    used += n;
    if (n == 0) break;
  }
  if (!(parser.is_done() || (headerOnly && parser.is_header_done()))) return std::nullopt;
  HttpAnswer answer;
  const auto& message = parser.get();
  answer.status = message.result_int();
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    answer.fields[name] = std::string(field.value());
  }
  answer.body = message.body();
  return answer;
}

HttpAnswer sendRequest(int port, std::string_view request, bool head) {
  WebConnection connection(port);
  connection.send(request);
  std::optional<HttpAnswer> answer;
  connection.readUntil([&](const std::string& bytes) { return (answer = parseAnswer(bytes, head)).has_value(); });
  return answer.value_or(HttpAnswer{});
}

HttpAnswer fetch(int port, std::string_view path, std::string_view method) {
  std::string request(method);
  request += " ";
  request += path;
  request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  return sendRequest(port, request, method == "HEAD");
}

std::vector<StreamEvent> streamEvents(std::string_view bytes) {
  if (const auto end = bytes.find("\r\n\r\n"); bytes.substr(0, 5) == "HTTP/" && end != std::string_view::npos)
    bytes.remove_prefix(end + 4);
  std::vector<StreamEvent> events;
  for (auto end = bytes.find("\n\n"); end != std::string_view::npos; end = bytes.find("\n\n")) {
    std::string_view block = bytes.substr(0, end + 1);
    bytes.remove_prefix(end + 2);
    StreamEvent event;
    bool any = false;
    for (auto eol = block.find('\n'); eol != std::string_view::npos; eol = block.find('\n')) {
      std::string_view line = block.substr(0, eol);
      block.remove_prefix(eol + 1);
      const auto colon = line.find(": ");
      if (line.empty() || line.front() == ':' || colon == std::string_view::npos) continue;
      const std::string_view field = line.substr(0, colon), value = line.substr(colon + 2);
      if (field == "id") event.id = value;
      if (field == "event") event.name = value;
      if (field == "data") event.data = value;
      any = any || field == "event" || field == "data";
    }
    if (any) events.push_back(std::move(event));
  }
  return events;
}

}  // namespace kivot::e2e
