// kivotweb end to end: the real program on a BBS that the real kivotnode changes, visited over
// the loopback. Its JSON and its events against kivotnode's own listing, hostile clients, its
// limits, how it listens and how it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "tests/e2e/web_bbs.h"

namespace kivot::e2e {
namespace {

using Json = nlohmann::json;

class KivotwebEndToEnd : public ::testing::Test, public WebBbs {
 protected:
  // kivotnode list --json, parsed.
  Json listed() { return Json::parse(kivotnode({"list", "--json"}).out); }
};

const std::string kEventsRequest = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST_F(KivotwebEndToEnd, ServesTheJsonKivotnodePrints) {
  ASSERT_EQ(kivotnode({"set", "2", "--name", "J\xC3\xB6rg", "--speed", "33600", "--from", "K\xC3\xB6ln", "--doing",
                       "Reading mail"})
                .status,
            0);
  ASSERT_EQ(kivotnode({"set", "5", "--name", "Cy", "--ttl", "60", "--status", "5"}).status, 0);
  dir.write("OTHER.4", "Fax Machine,Receiving faxes\r\n");
  Program web(kivotweb());
  const int port = portOf(web);
  ASSERT_GT(port, 0) << web.stderrBytes();

  HttpAnswer answer = fetch(port, "/nodes.json");
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.field("content-type"), "application/json");
  EXPECT_EQ(answer.field("access-control-allow-origin"), "") << "no other site's page reads it";
  EXPECT_EQ(answer.field("cache-control"), "no-store");
  EXPECT_EQ(answer.body, kivotnode({"list", "--json"}).out);

  // What kivotnode writes is answered at once, not at the next look.
  ASSERT_EQ(kivotnode({"free", "2"}).status, 0);
  EXPECT_EQ(fetch(port, "/nodes.json").body, kivotnode({"list", "--json"}).out);

  HttpAnswer head = fetch(port, "/nodes.json", "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.field("content-length"), std::to_string(fetch(port, "/nodes.json").body.size()));
  EXPECT_TRUE(head.body.empty());
}

TEST_F(KivotwebEndToEnd, ThePageReadsWithoutAScript) {
  ASSERT_EQ(kivotnode({"set", "3", "--name", "Ann <Smith>", "--from", "Leiden", "--doing", "Chatting"}).status, 0);
  Program web(kivotweb());
  const int port = portOf(web);
  HttpAnswer page = fetch(port, "/");
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.field("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(page.field("content-security-policy").find("script-src 'sha256-"), std::string::npos);
  EXPECT_NE(page.body.find("<title>Who's online at The Test Board</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<span class=\"f11\">The Test Board</span>"), std::string::npos) << "HEADER.ANS";
  EXPECT_NE(page.body.find("<td role=\"cell\" class=\"name\">Ann &lt;Smith&gt;</td>"), std::string::npos);
  EXPECT_NE(page.body.find("1 of 7 nodes in use."), std::string::npos);
  const HttpAnswer head = fetch(port, "/", "HEAD");
  EXPECT_EQ(head.status, 200u);
  EXPECT_TRUE(head.body.empty());
}

TEST_F(KivotwebEndToEnd, EventsTellEveryChangeAsKivotnodeListsIt) {
  Program web(kivotweb());
  const int port = portOf(web);
  WebConnection stream(port);
  stream.send(kEventsRequest);
  auto events = eventsUntil(stream, 1);
  ASSERT_EQ(events.size(), 1u) << stream.received();
  const auto answer = parseAnswer(stream.received(), false, true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->field("content-type"), "text/event-stream");
  EXPECT_NE(stream.received().find("\r\n\r\nretry: 5000\n\n"), std::string::npos);
  EXPECT_EQ(events[0].name, "nodes");
  EXPECT_EQ(Json::parse(events[0].data), listed());

  // A logon, a logoff: each one change, the node as kivotnode lists it.
  ASSERT_EQ(kivotnode({"set", "3", "--name", "Ann Smith", "--speed", "2400", "--doing", "Reading mail"}).status, 0);
  events = eventsUntil(stream, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "change");
  EXPECT_EQ(Json::parse(events[1].data)["nodes"], Json::array({listed()["nodes"][2]}));
  EXPECT_EQ(std::stoi(events[1].id), std::stoi(events[0].id) + 1);
  ASSERT_EQ(kivotnode({"free", "3"}).status, 0);
  events = eventsUntil(stream, 3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Json::parse(events[2].data)["nodes"][0]["name"], "Waiting For A Call");

  // A caller whose process ends without a logoff: no file tells, the look every five seconds does.
  Program owner({{"/bin/sleep", "600"}, {}, "", false});
  ASSERT_EQ(kivotnode({"set", "6", "--name", "Bob", "--pid", std::to_string(owner.pid())}).status, 0);
  events = eventsUntil(stream, 4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(Json::parse(events[3].data)["nodes"][0]["online"], true);
  ::kill(owner.pid(), SIGKILL);
  owner.waitExit();
  events = eventsUntil(stream, 5);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(Json::parse(events[4].data)["nodes"][0], listed()["nodes"][5]);
  EXPECT_EQ(Json::parse(events[4].data)["nodes"][0]["online"], false);

  // Another number of nodes: the whole table.
  config.setNodeCount(9);
  storeConfig();
  events = eventsUntil(stream, 6);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[5].name, "nodes");
  EXPECT_EQ(Json::parse(events[5].data), listed());
}

TEST_F(KivotwebEndToEnd, ACallerWhoseTimeRunsOutIsFreeThen) {
  Program web(kivotweb());
  WebConnection stream(portOf(web));
  stream.send(kEventsRequest);
  ASSERT_EQ(eventsUntil(stream, 1).size(), 1u);
  ASSERT_EQ(kivotnode({"set", "4", "--name", "Cy"}).status, 0);
  ASSERT_EQ(eventsUntil(stream, 2).size(), 2u);
  // An owner whose time runs out in two seconds, as kivotnode --ttl writes it (which counts in
  // minutes): no file changes then, and kivotweb looks at that moment.
  dir.write("OWNER.4", "0 0 " + std::to_string(std::time(nullptr) + 2) + " Cy\n");
  const auto events = eventsUntil(stream, 3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Json::parse(events[2].data)["nodes"][0], listed()["nodes"][3]);
  EXPECT_EQ(Json::parse(events[2].data)["nodes"][0]["online"], false);
}

TEST_F(KivotwebEndToEnd, WithoutTheWatchTheLookEveryFiveSecondsTells) {
  RunOptions options = kivotweb();
  options.env["KIVOT_WATCH"] = "off";
  Program web(options);
  WebConnection stream(portOf(web));
  stream.send(kEventsRequest);
  ASSERT_EQ(eventsUntil(stream, 1).size(), 1u);
  ASSERT_EQ(kivotnode({"set", "1", "--name", "Ann"}).status, 0);
  const auto events = eventsUntil(stream, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Json::parse(events[1].data)["nodes"][0]["name"], "Ann");

  RunOptions refused = kivotweb();
  refused.env["KIVOT_WATCH"] = "maybe";
  Program bad(refused);
  EXPECT_EQ(bad.waitExit(), 1);
  EXPECT_NE(bad.stderrBytes().find("KIVOT_WATCH=\"maybe\": the watch must be on or off"), std::string::npos);
}

TEST_F(KivotwebEndToEnd, HostileRequestsChangeNothing) {
  Program web(kivotweb());
  const int port = portOf(web);
  const std::string host = "Host: 127.0.0.1\r\n";
  struct Case {
    std::string what;
    std::string request;
    unsigned status;
    std::string field;  // a field the answer must have ("name: value"), if any
  };
  const Case cases[] = {
      {"a form sent", "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", 405, "allow: GET, HEAD"},
      {"a delete", "DELETE /nodes.json HTTP/1.1\r\n" + host + "\r\n", 405, "allow: GET, HEAD"},
      {"a method in lower case", "get / HTTP/1.1\r\n" + host + "\r\n", 405, ""},
      {"OPTIONS *", "OPTIONS * HTTP/1.1\r\n" + host + "\r\n", 405, ""},
      {"a file of the machine", "GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"a way out of the tree", "GET /../../../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"an encoded way out", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"HEADER.ANS by name", "GET /HEADER.ANS HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"KIVOT.CFG by name", "GET /KIVOT.CFG HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"an index", "GET /index.html HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"a header too large", "GET / HTTP/1.1\r\n" + host + "X-Fill: " + std::string(10000, 'x') + "\r\n\r\n", 431, ""},
      {"a body too large", "GET /nodes.json HTTP/1.1\r\n" + host + "Content-Length: 1000000\r\n\r\n", 413, ""},
      {"a chunked body", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 413, ""},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400, ""},
      {"no HTTP at all", "hello there\r\n\r\n", 400, ""},
      {"bytes of no text", std::string("\x00\xff\x16\x03\x01\x02\x00\r\n\r\n", 11), 400, ""},
      {"a bad version", "GET / HTTP/9\r\n" + host + "\r\n", 400, ""},
      {"a header line without a colon", "GET / HTTP/1.1\r\n" + host + "oops\r\n\r\n", 400, ""},
      {"HTTP/1.0 is fine without Host", "GET /nodes.json HTTP/1.0\r\n\r\n", 200, ""},
      {"a query is passed over", "GET /nodes.json?x=<script> HTTP/1.1\r\n" + host + "\r\n", 200, ""},
      {"the absolute form of a proxy", "GET http://bbs.example/nodes.json HTTP/1.1\r\n" + host + "\r\n", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpAnswer answer = sendRequest(port, c.request);
    EXPECT_EQ(answer.status, c.status);
    if (!c.field.empty()) {
      const auto colon = c.field.find(": ");
      EXPECT_EQ(answer.field(c.field.substr(0, colon)), c.field.substr(colon + 2));
    }
    EXPECT_EQ(answer.body.find("root:"), std::string::npos);
  }
  // A HEAD is answered with the fields alone, refused or not: nothing follows them.
  WebConnection head(port);
  head.send("HEAD /nowhere HTTP/1.1\r\n" + host + "\r\n");
  ASSERT_TRUE(head.waitClosed());
  EXPECT_EQ(head.received().rfind("HTTP/1.1 404 ", 0), 0u);
  EXPECT_EQ(head.received().find("\r\n\r\n") + 4, head.received().size()) << head.received();
  EXPECT_EQ(fetch(port, "/nodes.json").body, kivotnode({"list", "--json"}).out) << "still serving";
  EXPECT_TRUE(web.running());
}

TEST_F(KivotwebEndToEnd, KeepsAConnectionForTheNextRequest) {
  Program web(kivotweb());
  WebConnection connection(portOf(web));
  const std::string request = "GET /nodes.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Two requests sent at once are answered in order on the same connection.
  connection.send(request + request);
  auto twoAnswers = [](const std::string& bytes) {
    auto first = parseAnswer(bytes);
    if (!first) return false;
    const auto second = bytes.find("HTTP/1.1", 1);
    return second != std::string::npos && parseAnswer(std::string_view(bytes).substr(second)).has_value();
  };
  ASSERT_TRUE(connection.readUntil(twoAnswers)) << connection.received();
  EXPECT_FALSE(connection.closed());
}

TEST_F(KivotwebEndToEnd, SilentSlowAndStuckClientsStallNobody) {
  Program web(kivotweb());
  const int port = portOf(web);
  WebConnection silent(port);
  WebConnection halfSent(port);
  halfSent.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  // A stream whose reader never reads, with the smallest buffer the kernel allows.
  WebConnection stuck(port, AF_INET, 1024);
  stuck.send(kEventsRequest);
  WebConnection stream(port);
  stream.send(kEventsRequest);
  ASSERT_EQ(eventsUntil(stream, 1).size(), 1u);

  // Whole tables of 255 nodes, many times over what the stuck stream's buffers hold.
  for (int round = 0; round < 16; ++round) {
    config.setNodeCount(round % 2 == 0 ? 255 : 254);
    storeConfig();
    const auto events = eventsUntil(stream, 2 + static_cast<std::size_t>(round));
    ASSERT_EQ(events.size(), 2u + static_cast<std::size_t>(round)) << "round " << round;
    EXPECT_EQ(Json::parse(events.back().data)["nodes"].size(), round % 2 == 0 ? 255u : 254u);
  }
  EXPECT_EQ(fetch(port, "/nodes.json").status, 200u);

  // The silent and the half-sent requests run out of time. The stuck stream is reset once its
  // text has waited too long (its reader reads only then), having been sent no more than it
  // could take.
  EXPECT_TRUE(silent.waitClosed(std::chrono::seconds(60)));
  EXPECT_TRUE(halfSent.waitClosed(std::chrono::seconds(60)));
  EXPECT_TRUE(silent.received().empty());
  EXPECT_TRUE(stuck.waitReset(std::chrono::seconds(150)));
  stuck.waitClosed();
  EXPECT_LT(stuck.received().size(), 8u * 40000u);
  EXPECT_TRUE(web.running());
}

TEST_F(KivotwebEndToEnd, PastItsConnectionsItAnswers503) {
  Program web(kivotweb({"--max-connections", "2"}));
  const int port = portOf(web);
  auto first = std::make_unique<WebConnection>(port);
  WebConnection second(port);
  for (WebConnection* c : {first.get(), &second}) {
    c->send(kEventsRequest);
    ASSERT_EQ(eventsUntil(*c, 1).size(), 1u);
  }
  HttpAnswer refused = fetch(port, "/");
  EXPECT_EQ(refused.status, 503u);
  EXPECT_EQ(refused.field("retry-after"), "5");

  // A stream that ends gives its place back at once.
  first.reset();
  bool served = false;
  for (int attempt = 0; attempt < 200 && !served; ++attempt) {
    WebConnection probe(port);
    probe.send("GET /nodes.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::optional<HttpAnswer> answer;
    probe.readUntil([&](const std::string& bytes) { return (answer = parseAnswer(bytes)).has_value(); });
    ASSERT_TRUE(answer);
    served = answer->status == 200;
    if (!served) probe.waitClosed();
  }
  EXPECT_TRUE(served);
}

TEST_F(KivotwebEndToEnd, ReadsTheTableAsAnUnprivilegedUser) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  ASSERT_EQ(kivotnode({"set", "1", "--name", "Ann"}).status, 0);
  RunOptions options = kivotweb();
  options.argv.insert(options.argv.begin(),
                      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  Program web(options);
  const int port = portOf(web);
  ASSERT_GT(port, 0) << web.stderrBytes();
  EXPECT_EQ(fetch(port, "/nodes.json").body, kivotnode({"list", "--json"}).out);
  EXPECT_EQ(fetch(port, "/").status, 200u);
}

TEST_F(KivotwebEndToEnd, SaysWhatItCannotReadAndTellsWhenItReadsAgain) {
  RunOptions options = kivotweb();
  options.env["RA"] = dir.file("ra");
  options.env["KIVOT"] = dir.file("nowhere");
  Program web(options);
  const int port = portOf(web);
  WebConnection stream(port);
  stream.send(kEventsRequest);
  auto events = eventsUntil(stream, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "unreadable");
  const HttpAnswer json = fetch(port, "/nodes.json");
  EXPECT_EQ(json.status, 500u);
  EXPECT_EQ(json.body.find(dir.path()), std::string::npos) << "no path of the machine for a stranger";
  EXPECT_EQ(fetch(port, "/").status, 500u);
  web.waitUntil([&] { return web.stderrBytes().find("USERON.BBS") != std::string::npos; });
  EXPECT_NE(web.stderrBytes().find("kivotweb: "), std::string::npos);

  dir.mkdir("ra");
  events = eventsUntil(stream, 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "nodes");
  EXPECT_EQ(Json::parse(events[1].data)["nodes"].size(), 7u);
  web.waitUntil([&] { return web.stderrBytes().find("the node table reads again") != std::string::npos; });
  EXPECT_EQ(fetch(port, "/").status, 200u) << "a page without HEADER.ANS";
}

TEST_F(KivotwebEndToEnd, ListensOnIpv6) {
  RunOptions options = kivotweb();
  options.argv = {KIVOT_BIN_KIVOTWEB, "--listen", "[::1]:0", "--listen", "127.0.0.1:0"};
  Program web(options);
  const int port6 = portOf(web, "[::1]");
  if (port6 == 0 && web.stderrBytes().find("cannot listen on [::1]") != std::string::npos)
    GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_GT(port6, 0) << web.stderrBytes();
  WebConnection connection(port6, AF_INET6);
  connection.send("GET /nodes.json HTTP/1.1\r\nHost: [::1]\r\n\r\n");
  std::optional<HttpAnswer> answer;
  connection.readUntil([&](const std::string& bytes) { return (answer = parseAnswer(bytes)).has_value(); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200u);
  EXPECT_GT(portOf(web), 0);
}

TEST_F(KivotwebEndToEnd, RefusesWhatItCannotListenOn) {
  Program first(kivotweb());
  const int port = portOf(first);
  RunOptions taken = kivotweb();
  taken.argv = {KIVOT_BIN_KIVOTWEB, "--listen", "127.0.0.1:" + std::to_string(port)};
  Program second(taken);
  EXPECT_EQ(second.waitExit(), 1);
  EXPECT_NE(second.stderrBytes().find("kivotweb: cannot listen on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << second.stderrBytes();

  RunOptions wrong = kivotweb();
  wrong.argv = {KIVOT_BIN_KIVOTWEB, "--listen", "localhost:80"};
  Program third(wrong);
  EXPECT_EQ(third.waitExit(), 2);
  EXPECT_NE(third.stderrBytes().find("Usage: kivotweb"), std::string::npos);
}

TEST_F(KivotwebEndToEnd, EndsBySignalClosingItsStreams) {
  Program web(kivotweb());
  WebConnection stream(portOf(web));
  stream.send(kEventsRequest);
  ASSERT_EQ(eventsUntil(stream, 1).size(), 1u);
  ::kill(web.pid(), SIGTERM);
  EXPECT_EQ(web.waitExit(), 128 + SIGTERM);
  EXPECT_TRUE(stream.waitClosed());
}

// Socket activation: the test is the service manager, with a listening socket as descriptor 3.
class HandedSocket {
 public:
  explicit HandedSocket(const WebBbs& bbs, bool socket = true) {
    if (socket) {
      listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      EXPECT_EQ(::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length), 0);
      EXPECT_EQ(::listen(listenFd_, 16), 0);
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    } else {
      listenFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      if (listenFd_ != 3) ::dup2(listenFd_, 3);
      ::fcntl(3, F_SETFD, 0);  // the one descriptor handed on
      const std::string pid = std::to_string(::getpid());
      ::setenv("LISTEN_PID", pid.c_str(), 1);
      ::setenv("LISTEN_FDS", "1", 1);
      ::setenv("RA", bbs.dir.path().c_str(), 1);
      ::setenv("FLAXU", bbs.dir.path().c_str(), 1);
      ::execl(KIVOT_BIN_KIVOTWEB, KIVOT_BIN_KIVOTWEB, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    errFd_ = err[0];
  }
  ~HandedSocket() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(listenFd_);
    ::close(errFd_);
  }
  int port() const { return port_; }
  // What it said on standard error until it said `text` or ended.
  std::string stderrUntil(std::string_view text) {
    char buffer[4096];
    while (said_.find(text) == std::string::npos) {
      pollfd p{errFd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(kWebWait.count())) <= 0) break;
      const ssize_t n = ::read(errFd_, buffer, sizeof buffer);
      if (n <= 0) break;
      said_.append(buffer, static_cast<std::size_t>(n));
    }
    return said_;
  }
  int end(int sig) {
    if (sig) ::kill(pid_, sig);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  int listenFd_ = -1, errFd_ = -1, port_ = 0, status_ = -1;
  pid_t pid_ = -1;
  std::string said_;
};

TEST_F(KivotwebEndToEnd, ServesOnASocketHandedOverBySystemd) {
  HandedSocket service(*this);
  const std::string said = service.stderrUntil("\n");
  EXPECT_NE(said.find("listening on 127.0.0.1:" + std::to_string(service.port())), std::string::npos) << said;
  EXPECT_EQ(fetch(service.port(), "/nodes.json").body, kivotnode({"list", "--json"}).out);
  EXPECT_EQ(service.end(SIGTERM), 128 + SIGTERM);

  HandedSocket notASocket(*this, false);
  EXPECT_NE(notASocket.stderrUntil("\n").find("kivotweb: the handed socket 3 is not a socket"), std::string::npos);
  EXPECT_EQ(notASocket.end(0), 1);
}

}  // namespace
}  // namespace kivot::e2e
