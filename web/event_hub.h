#pragma once
// The event streams kivotweb holds open (GET /events), all on the one thread of its I/O loop.
// Each stream sends one text at a time and keeps at most one more waiting: a change that comes
// while one waits puts the whole table in place of both (NodeFeed::Change::whole), so however far
// behind a slow reader falls it holds two shared texts, and nobody else waits for it. A stream is
// closed when its client hangs up or sends anything, and reset when a text of it has not gone out
// within kStalledAfter (looked at every kKeepAliveEvery). In that beat, a stream that was sent
// nothing since the last one gets a comment, so that proxies and the client's network keep an idle
// stream open. The kernel's buffer for each stream is kSendBuffer, not the megabytes it would grow
// to for a reader that does not read.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <vector>

#include "web/connection_slot.h"
#include "web/node_feed.h"

namespace kivot::web {

class EventHub {
 public:
  static constexpr std::chrono::seconds kKeepAliveEvery{30};
  static constexpr std::chrono::seconds kStalledAfter{30};
  static constexpr int kSendBuffer = 64 * 1024;  // the kernel keeps twice that

  explicit EventHub(boost::asio::io_context& io);
  ~EventHub();  // closes every stream
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // A stream on this socket (its response fields sent already): `start` at once, then every
  // change published.
  void add(boost::asio::ip::tcp::socket socket, ConnectionSlot slot, SharedText start);
  void publish(const NodeFeed::Change& change);
  void closeAll();

 private:
  class Stream;
  void beat();
  // Takes the stream out of the hub; the hub's reference to it.
  std::shared_ptr<Stream> remove(Stream& stream) noexcept;

  boost::asio::steady_timer beat_;
  std::vector<std::shared_ptr<Stream>> streams_;  // in no order; each knows its place
};

}  // namespace kivot::web
