#include "web/table_looks.h"

#include <unistd.h>

namespace kivot::web {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

TableLooks::TableLooks(asio::io_context& io, FileWatch* watch, std::function<void()> look)
    : io_(io), watch_(watch), look_(std::move(look)), every_(io), gather_(io), rest_(io), runsOut_(io) {}

void TableLooks::start() {
  stopped_ = false;
  lookNow();
}

void TableLooks::stop() {
  stopped_ = true;
  every_.cancel();
  gather_.cancel();
  rest_.cancel();
  runsOut_.cancel();
  if (watchFd_) watchFd_->cancel();
}

void TableLooks::looked() {
  lastLook_ = Clock::now();
  schedule();
}

void TableLooks::plan(bool everyFewSeconds, std::optional<std::chrono::system_clock::time_point> runsOut) {
  everyFewSeconds_ = everyFewSeconds;
  runsOut_.cancel();
  if (runsOut && !stopped_) {
    runsOut_.expires_at(*runsOut);
    runsOut_.async_wait([this](const boost::system::error_code& error) {
      if (!error) lookNow();
    });
  }
  schedule();
}

void TableLooks::lookNow() {
  if (stopped_) return;
  looked();
  look_();
}

void TableLooks::schedule() {
  every_.cancel();
  if (stopped_ || (watching_ && !everyFewSeconds_)) return;
  every_.expires_at(lastLook_ + kLookEvery);
  every_.async_wait([this](const boost::system::error_code& error) {
    if (!error) lookNow();
  });
}

void TableLooks::watchFiles(const std::vector<WatchedFile>& files) {
  if (watch_ == nullptr || stopped_) return;
  // A watch that could not be had (a directory not there yet) is asked again at every look: the
  // same list again would be taken as the one it has.
  if (!watching_) watch_->watchFiles({});
  watching_ = watch_->watchFiles(files);
  waitForWatch();
}

void TableLooks::waitForWatch() {
  if (waitingOnWatch_ || stopped_) return;
  if (const int rest = watch_->msOfRest(); rest > 0) {
    waitingOnWatch_ = true;
    rest_.expires_after(std::chrono::milliseconds(rest));
    rest_.async_wait([this](const boost::system::error_code& error) {
      waitingOnWatch_ = false;
      if (!error) watchTold();
    });
    return;
  }
  const int fd = watch_->pollFd();
  if (fd < 0) return;  // nothing watched: the looks every kLookEvery go on
  if (!watchFd_) {
    const int copy = ::dup(fd);  // the loop's own handle on the watch, closed with it
    if (copy < 0) return;
    watchFd_.emplace(io_, copy);
  }
  waitingOnWatch_ = true;
  watchFd_->async_wait(asio::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& error) {
    waitingOnWatch_ = false;
    if (!error) watchTold();
  });
}

void TableLooks::watchTold() {
  if (stopped_) return;
  if (watch_->takeChanges() != 0 && !gathering_) {
    const auto due = lastLook_ + kGather;
    if (Clock::now() >= due) {
      lookNow();
    } else {
      gathering_ = true;
      gather_.expires_at(due);
      gather_.async_wait([this](const boost::system::error_code& error) {
        gathering_ = false;
        if (!error) lookNow();
      });
    }
  }
  waitForWatch();
}

}  // namespace kivot::web
