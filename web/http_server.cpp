#include "web/http_server.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <ctime>
#include <optional>
#include <string>

#include "web/page.h"
#include "web/request_rules.h"

namespace kivot::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A connection past the limit is told so as soon as its request is in, or after this.
constexpr std::chrono::seconds kTurnAwayTime{2};
// How long, and for how many bytes, a connection being closed is read and dropped.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kLingerBytes = 65536;
constexpr std::chrono::milliseconds kAcceptPause{100};

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// The Date field's form (RFC 9110: IMF-fixdate).
std::string httpDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[40] = "";
  if (::gmtime_r(&now, &utc) != nullptr) std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

struct Refusal {
  unsigned status;
  std::string_view text;
};

// The body of each refusal: what went wrong, for whoever reads it.
constexpr std::array<Refusal, 7> kRefusals = {{
    {400, "Bad request.\n"},
    {404, "Not found: this server has /, /nodes.json and /events.\n"},
    {405, "Only GET and HEAD are answered here.\n"},
    {413, "These requests take no body.\n"},
    {431, "The request's header is too large.\n"},
    {500, "The server could not answer this.\n"},
    {503, "Too many connections at once; try again in a moment.\n"},
}};

std::string_view refusalText(unsigned status) {
  for (const Refusal& r : kRefusals)
    if (r.status == status) return r.text;
  return "\n";
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Site& site, ServerLimits limits, ConnectionSlot slot, bool turnAway)
      : stream_(std::move(socket)), site_(site), limits_(limits), slot_(std::move(slot)), turnAway_(turnAway) {}

  void start() { readRequest(); }

 private:
  using Response = http::response<http::span_body<const char>>;

  void readRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxRequestBytes));
    stream_.expires_after(turnAway_ ? std::chrono::milliseconds(kTurnAwayTime) : limits_.requestTime);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->requestRead(error); });
  }

  void requestRead(const beast::error_code& error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout) return;  // gone, or silent
    if (error == http::error::header_limit || error == http::error::buffer_overflow) return refuse(431);
    if (error) return refuse(400);
    if (turnAway_) return refuse(503);
    const auto& request = parser_->get();
    version_ = request.version();
    keepAlive_ = request.keep_alive();
    RequestFacts facts;
    facts.method = view(request.method_string());
    facts.target = view(request.target());
    facts.version = request.version();
    facts.hasHost = request.find(http::field::host) != request.end();
    const auto length = parser_->content_length();
    facts.hasBody = (length && *length > 0) || parser_->chunked();
    const Verdict verdict = judgeRequest(facts);
    parser_.reset();
    if (!verdict.resource) return refuse(verdict.status, verdict.head);
    switch (*verdict.resource) {
      case Resource::Page:
        return answer(site_.page(), verdict.head, {{"Content-Security-Policy", pagePolicy()}});
      case Resource::NodesJson:
        return answer(site_.nodesJson(), verdict.head, {});
      case Resource::Events:
        return startEvents(verdict.head);
    }
  }

  template <class Message>
  void setCommonFields(Message& message) {
    message.version(version_);
    message.set(http::field::server, "kivotweb");
    message.set(http::field::date, httpDate());
    message.set(http::field::cache_control, "no-store");
    message.set("X-Content-Type-Options", "nosniff");
    message.set("Referrer-Policy", "no-referrer");
  }

  // head: to a HEAD request, the fields alone.
  void refuse(unsigned status, bool head = false) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (status == 405) fields.emplace_back("Allow", "GET, HEAD");
    if (status == 503) fields.emplace_back("Retry-After", "5");
    keepAlive_ = false;
    answer({status, "text/plain; charset=utf-8", std::make_shared<const std::string>(refusalText(status))}, head,
           fields);
  }

  void answer(const Document& document, bool head, const std::vector<std::pair<std::string, std::string>>& fields) {
    body_ = document.body;
    auto response = std::make_unique<Response>();
    setCommonFields(*response);
    response->result(static_cast<http::status>(document.status));
    response->set(http::field::content_type, std::string(document.contentType));
    for (const auto& [name, value] : fields) response->set(name, value);
    response->content_length(body_->size());
    if (!head) response->body() = Response::body_type::value_type(body_->data(), body_->size());
    const bool close = !keepAlive_ || document.status >= 500;
    response->keep_alive(!close);
    response_ = std::move(response);
    stream_.expires_after(limits_.answerTime);
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), close](const beast::error_code& error, std::size_t) {
                        self->answered(error, close);
                      });
  }

  void answered(const beast::error_code& error, bool close) {
    response_.reset();
    body_.reset();
    if (error) return;
    if (close) return closeGently();
    readRequest();
  }

  // The stream's fields, then the socket goes to the site's hub, which writes the events.
  void startEvents(bool head) {
    auto response = std::make_shared<http::response<http::empty_body>>();
    setCommonFields(*response);
    response->result(http::status::ok);
    response->set(http::field::content_type, "text/event-stream");
    response->set("X-Accel-Buffering", "no");  // nginx passes each event on at once
    response->keep_alive(false);               // the stream lasts as long as the connection
    stream_.expires_after(limits_.answerTime);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, head](const beast::error_code& error, std::size_t) {
                        if (error) return;
                        if (head) return self->closeGently();
                        self->stream_.expires_never();
                        self->site_.addStream(self->stream_.release_socket(), std::move(*self->slot_));
                        self->slot_.reset();
                      });
  }

  // No more is sent; what the client still sends is read and dropped for a moment, so that
  // closing with unread bytes does not reset the connection before the answer arrived.
  void closeGently() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(sink_),
                            [self = shared_from_this()](const beast::error_code& error, std::size_t bytes) {
                              self->lingered_ += bytes;
                              if (!error && self->lingered_ < kLingerBytes) self->drain();
                            });
  }

  beast::tcp_stream stream_;
  Site& site_;
  ServerLimits limits_;
  std::optional<ConnectionSlot> slot_;
  bool turnAway_;
  beast::flat_buffer buffer_{kMaxRequestBytes};
  std::optional<http::request_parser<http::empty_body>> parser_;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  SharedText body_;
  std::unique_ptr<Response> response_;
  std::size_t lingered_ = 0;
  std::array<char, 512> sink_{};
};

}  // namespace

struct Server::Listener {
  explicit Listener(tcp::acceptor a) : acceptor(std::move(a)), pause(acceptor.get_executor()) {}
  tcp::acceptor acceptor;
  asio::steady_timer pause;
};

Server::Server(Site& site, ServerLimits limits) : site_(site), limits_(limits) {}

Server::~Server() = default;

void Server::listen(tcp::acceptor acceptor) {
  listeners_.push_back(std::make_unique<Listener>(std::move(acceptor)));
  accept(*listeners_.back());
}

void Server::stop() {
  for (const auto& listener : listeners_) {
    beast::error_code ignored;
    listener->acceptor.close(ignored);
    listener->pause.cancel();
  }
}

void Server::accept(Listener& listener) {
  listener.acceptor.async_accept([this, &listener](const beast::error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !listener.acceptor.is_open()) return;
    if (!error) {
      accepted(std::move(socket));
    } else if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
               error == asio::error::no_memory) {
      // Out of descriptors or memory: the connection waits in the queue until there is room again.
      listener.pause.expires_after(kAcceptPause);
      listener.pause.async_wait([this, &listener](const beast::error_code& e) {
        if (!e) accept(listener);
      });
      return;
    }
    accept(listener);
  });
}

void Server::accepted(tcp::socket socket) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);  // each event goes out as it is written
  if (*served_ < limits_.maxConnections) {
    std::make_shared<HttpSession>(std::move(socket), site_, limits_, ConnectionSlot(served_), false)->start();
  } else if (*turnedAway_ < kTurnAwayRoom) {
    std::make_shared<HttpSession>(std::move(socket), site_, limits_, ConnectionSlot(turnedAway_), true)->start();
  } else {
    socket.close(ignored);
  }
}

}  // namespace kivot::web
