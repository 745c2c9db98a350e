#include "tests/e2e/harness/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kivot::e2e {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Json = nlohmann::json;

namespace {

constexpr std::chrono::seconds kStartTime{60};
constexpr std::chrono::seconds kAnswerTime{90};

// The DevTools address the browser writes into its profile once it listens (DevToolsActivePort:
// the port, then the browser's path), waited for with inotify.
std::string devtoolsAddress(const std::string& profile, int pidFd) {
  const std::string file = profile + "/DevToolsActivePort";
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) throw std::runtime_error("inotify");
  ::inotify_add_watch(watch, profile.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + kStartTime;
  std::string port, path;
  for (;;) {
    std::ifstream in(file);
    if (std::getline(in, port) && std::getline(in, path) && !path.empty()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p[2] = {{watch, POLLIN, 0}, {pidFd, POLLIN, 0}};
    if (left <= 0 || ::poll(p, 2, static_cast<int>(left)) <= 0 || (p[1].revents & POLLIN)) {
      ::close(watch);
      throw std::runtime_error("chromium did not start its DevTools");
    }
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return "127.0.0.1:" + port + path;
}

}  // namespace

std::string findChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::string_view name : {"chromium", "chromium-browser"}) {
    std::size_t start = 0;
    while (start <= dirs.size()) {
      const auto end = std::min(dirs.find(':', start), dirs.size());
      std::string candidate = dirs.substr(start, end - start) + "/" + std::string(name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return {};
}

struct Chromium::Connection {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> socket{io};
};

Chromium::Chromium(const std::string& program) {
  std::vector<std::string> args = {program,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile_.path(),
                                   "--remote-debugging-port=0"};
  // Its sandbox will not start as root; only there is it left off.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  const std::string address = devtoolsAddress(profile_.path(), pidFd_);
  const auto colon = address.find(':'), slash = address.find('/');
  connection_ = std::make_unique<Connection>();
  asio::ip::tcp::endpoint endpoint(
      asio::ip::make_address(address.substr(0, colon)),
      static_cast<unsigned short>(std::stoi(address.substr(colon + 1, slash - colon - 1))));
  connection_->socket.next_layer().connect(endpoint);
  timeval limit{static_cast<time_t>(kAnswerTime.count()), 0};
  ::setsockopt(connection_->socket.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  connection_->socket.handshake(address.substr(0, slash), address.substr(slash));
  const Json target = send("Target.createTarget", {{"url", "about:blank"}}, false);
  session_ = send("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false)["sessionId"];
  command("Page.enable");
}

Chromium::~Chromium() {
  try {
    if (connection_) send("Browser.close", Json::object(), false);
  } catch (...) {
    // It may be gone already; it is killed below if not.
  }
  connection_.reset();
  if (pid_ <= 0) return;
  pollfd p{pidFd_, POLLIN, 0};
  if (pidFd_ < 0 || ::poll(&p, 1, 10000) <= 0) ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  if (pidFd_ >= 0) ::close(pidFd_);
}

Json Chromium::send(std::string_view method, const Json& params, bool toPage) {
  const int id = nextId_++;
  Json message = {{"id", id}, {"method", method}, {"params", params}};
  if (toPage) message["sessionId"] = session_;
  connection_->socket.write(asio::buffer(message.dump()));
  for (;;) {
    const Json answer = readMessage();
    if (answer.value("id", 0) != id) continue;
    if (answer.contains("error")) throw std::runtime_error("DevTools: " + answer["error"].dump());
    return answer["result"];
  }
}

Json Chromium::readMessage() {
  boost::beast::flat_buffer buffer;
  connection_->socket.read(buffer);  // at most kAnswerTime: SO_RCVTIMEO
  Json message = Json::parse(boost::beast::buffers_to_string(buffer.data()));
  if (message.contains("method")) events_.push_back(message["method"]);
  return message;
}

void Chromium::waitForEvent(std::string_view method) {
  for (;;) {
    if (auto at = std::find(events_.begin(), events_.end(), method); at != events_.end()) {
      events_.erase(events_.begin(), at + 1);
      return;
    }
    readMessage();
  }
}

Json Chromium::command(std::string_view method, const Json& params) { return send(method, params, true); }

void Chromium::load(const std::string& url) {
  events_.clear();
  command("Page.navigate", {{"url", url}});
  waitForEvent("Page.loadEventFired");
}

Json Chromium::evaluate(const std::string& expression) {
  const Json result =
      command("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  if (result.contains("exceptionDetails")) throw std::runtime_error("JavaScript: " + result["exceptionDetails"].dump());
  return result["result"].value("value", Json());
}

}  // namespace kivot::e2e
