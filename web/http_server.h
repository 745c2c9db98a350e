#pragma once
// kivotweb's HTTP side, on Boost.Beast over Boost.Asio, all on the one thread of the I/O loop.
// Each connection is read a request at a time (request_rules.h says what is served); the answer
// to the page and the JSON is written from the shared text the site made, and the connection is
// read again (HTTP keep-alive); an event stream leaves the request side for the site's hub.
//
// What a client cannot do to the others or to the machine:
//   - a request header must arrive whole within kRequestTime of the connection or of the answer
//     before, and be at most kMaxRequestBytes (else 431): a silent or slow client is dropped;
//   - an answer must go out within kAnswerTime; an event stream's writes are bounded by the hub;
//   - at most `maxConnections` connections are served at once (event streams included); past it a
//     connection is answered 503 (kTurnAwayRoom of them at a time; past that it is closed at once);
//   - what a connection holds is bounded whatever it does: its read buffer, one answer, and for an
//     event stream two shared texts.
// A connection that is answered with an error or asked to close is closed gently: what the client
// still sends is read and dropped for a moment, so that the answer is not lost to a reset.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "web/connection_slot.h"
#include "web/site.h"

namespace kivot::web {

struct ServerLimits {
  std::size_t maxConnections = 1024;
  std::chrono::milliseconds requestTime{10000};
  std::chrono::milliseconds answerTime{20000};
};

inline constexpr std::size_t kMaxRequestBytes = 8192;
inline constexpr std::size_t kTurnAwayRoom = 64;

class Server {
 public:
  Server(Site& site, ServerLimits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Accepts on this listening socket from now on.
  void listen(boost::asio::ip::tcp::acceptor acceptor);
  void stop();

 private:
  struct Listener;
  void accept(Listener& listener);
  void accepted(boost::asio::ip::tcp::socket socket);

  Site& site_;
  ServerLimits limits_;
  ConnectionSlot::Count served_ = std::make_shared<std::size_t>(0);
  ConnectionSlot::Count turnedAway_ = std::make_shared<std::size_t>(0);
  std::vector<std::unique_ptr<Listener>> listeners_;
};

}  // namespace kivot::web
