#pragma once
// A connection counted against kivotweb's limits for as long as its slot lives. The slot moves
// with the connection (from the request to the event stream it becomes) and gives its place
// back however the connection ends, its last handler destroyed with the I/O loop included.

#include <cstddef>
#include <memory>

namespace kivot::web {

class ConnectionSlot {
 public:
  using Count = std::shared_ptr<std::size_t>;

  explicit ConnectionSlot(Count count) : count_(std::move(count)) { ++*count_; }
  ~ConnectionSlot() {
    if (count_) --*count_;
  }
  ConnectionSlot(ConnectionSlot&& other) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  Count count_;
};

}  // namespace kivot::web
