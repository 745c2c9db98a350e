#include "web/event_hub.h"

#include <array>
#include <boost/asio/write.hpp>

namespace kivot::web {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

class EventHub::Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(EventHub& hub, asio::ip::tcp::socket socket, ConnectionSlot slot, std::size_t place)
      : hub_(&hub), socket_(std::move(socket)), slot_(std::move(slot)), place_(place) {}

  void start(SharedText first) {
    send(std::move(first));
    listen();
  }

  void offer(const NodeFeed::Change& change) {
    if (!sending_)
      send(change.event);
    else if (!waiting_)
      waiting_ = change.event;
    else
      waiting_ = change.whole;  // it missed the one waiting: the whole table stands for both
  }

  // The hub's beat: a stalled stream ends; an idle one is kept open.
  void beat(Clock::time_point now, const SharedText& keepAlive) {
    if (sending_) {
      if (now - sendingSince_ >= kStalledAfter) close(Ending::Reset);
      return;
    }
    if (!sentSinceBeat_) send(keepAlive);
    sentSinceBeat_ = false;
  }

  // The hub is going: the stream ends without telling it.
  void drop() {
    hub_ = nullptr;
    close(Ending::Close);
  }

  std::size_t place() const { return place_; }
  void movedTo(std::size_t place) { place_ = place; }

 private:
  void send(SharedText text) {
    sending_ = std::move(text);
    sendingSince_ = Clock::now();
    sentSinceBeat_ = true;
    asio::async_write(
        socket_, asio::buffer(*sending_),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) { self->sent(error); });
  }

  void sent(const boost::system::error_code& error) {
    sending_.reset();
    if (error || closed_) {
      close(Ending::Close);
      return;
    }
    if (waiting_) send(std::move(waiting_));
  }

  // A client of an event stream sends nothing more: whatever comes, or the end, ends the stream.
  void listen() {
    socket_.async_read_some(
        asio::buffer(sink_),
        [self = shared_from_this()](const boost::system::error_code&, std::size_t) { self->close(Ending::Close); });
  }

  // A stalled stream is reset: what waits in the kernel for its reader is thrown away at once
  // rather than kept for a reader that may never come.
  enum class Ending { Close, Reset };

  void close(Ending ending) {
    if (closed_) return;
    closed_ = true;
    boost::system::error_code ignored;
    if (ending == Ending::Reset)
      socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    else
      socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    waiting_.reset();
    // The hub may hold the last reference: it is given back here and let go when this ends.
    const std::shared_ptr<Stream> self = hub_ != nullptr ? hub_->remove(*this) : nullptr;
  }

  EventHub* hub_;
  asio::ip::tcp::socket socket_;
  ConnectionSlot slot_;
  std::size_t place_;
  SharedText sending_;
  SharedText waiting_;
  Clock::time_point sendingSince_{};
  bool sentSinceBeat_ = false;
  bool closed_ = false;
  std::array<char, 1> sink_{};
};

EventHub::EventHub(asio::io_context& io) : beat_(io) { beat(); }

EventHub::~EventHub() { closeAll(); }

void EventHub::add(asio::ip::tcp::socket socket, ConnectionSlot slot, SharedText start) {
  boost::system::error_code ignored;
  socket.set_option(asio::socket_base::send_buffer_size(kSendBuffer), ignored);
  auto stream = std::make_shared<Stream>(*this, std::move(socket), std::move(slot), streams_.size());
  streams_.push_back(stream);
  stream->start(std::move(start));
}

// From the back: a stream that ends on the way takes the last one's place, which had its turn.
void EventHub::publish(const NodeFeed::Change& change) {
  for (std::size_t i = streams_.size(); i-- > 0;) streams_[i]->offer(change);
}

void EventHub::closeAll() {
  std::vector<std::shared_ptr<Stream>> streams;
  streams.swap(streams_);
  for (const auto& stream : streams) stream->drop();
}

std::shared_ptr<EventHub::Stream> EventHub::remove(Stream& stream) noexcept {
  const std::size_t place = stream.place();
  if (place >= streams_.size() || streams_[place].get() != &stream) return nullptr;
  // The last stream takes the place; the removed one lives on in its handlers until they end.
  std::shared_ptr<Stream> removed = std::move(streams_[place]);
  if (place + 1 != streams_.size()) {
    streams_[place] = std::move(streams_.back());
    streams_[place]->movedTo(place);
  }
  streams_.pop_back();
  return removed;
}

void EventHub::beat() {
  beat_.expires_after(kKeepAliveEvery);
  beat_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    static_assert(kStalledAfter <= kKeepAliveEvery * 2);
    const SharedText keepAlive = std::make_shared<const std::string>(kKeepAlive);
    const auto now = Clock::now();
    for (std::size_t i = streams_.size(); i-- > 0;) streams_[i]->beat(now, keepAlive);
    beat();
  });
}

}  // namespace kivot::web
