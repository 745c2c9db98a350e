#pragma once
// A visitor of kivotweb on the loopback, for the end-to-end tests and the benchmark: connections
// whose every wait has a deadline, answers read by Boost.Beast's own parser, and an event stream's
// bytes split into its events.

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::e2e {

inline constexpr std::chrono::milliseconds kWebWait{60000};

struct HttpAnswer {
  unsigned status = 0;
  std::map<std::string, std::string> fields;  // names in lower case
  std::string body;
  // The field's value; empty when the answer has none.
  std::string field(const std::string& lowerCaseName) const {
    auto it = fields.find(lowerCaseName);
    return it == fields.end() ? std::string() : it->second;
  }
};

class WebConnection {
 public:
  // Connects to 127.0.0.1 (or ::1) at `port`; receiveBuffer > 0 makes the socket's receive buffer
  // that small first. Throws when it cannot connect.
  explicit WebConnection(int port, int family = AF_INET, int receiveBuffer = 0);
  ~WebConnection();
  WebConnection(const WebConnection&) = delete;
  WebConnection& operator=(const WebConnection&) = delete;

  bool send(std::string_view bytes);
  // Reads until `done` holds for all that came, the other end closes, or the time-out; whether
  // `done` held.
  bool readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout = kWebWait);
  // Reads until the other end closes (end of file or a reset); false on time-out.
  bool waitClosed(std::chrono::milliseconds timeout = kWebWait);
  // Waits, reading nothing, until the other end resets the connection; false on time-out.
  bool waitReset(std::chrono::milliseconds timeout = kWebWait);
  // Reads what is there without waiting.
  void readWaiting();
  bool closed() const { return closed_; }
  const std::string& received() const { return received_; }
  int fd() const { return fd_; }

 private:
  // One read, waiting at most `ms`; false once nothing more can come.
  bool readSome(int ms);

  int fd_ = -1;
  std::string received_;
  bool closed_ = false;
};

// The answer at the start of `bytes` once it is whole (its header, for an answer with no end but
// the connection's, such as an event stream's, when headerOnly); `head`: to a HEAD request.
std::optional<HttpAnswer> parseAnswer(std::string_view bytes, bool head = false, bool headerOnly = false);

// The request on a connection of its own, and its answer; status 0 when none came.
HttpAnswer sendRequest(int port, std::string_view request, bool head = false);
HttpAnswer fetch(int port, std::string_view path, std::string_view method = "GET");

struct StreamEvent {
  std::string id;
  std::string name;
  std::string data;
};

// The whole events among an event stream's bytes (the answer's header first, if there).
std::vector<StreamEvent> streamEvents(std::string_view bytes);

}  // namespace kivot::e2e
