#pragma once
// When kivotweb looks at the node table. At once when the file watch tells of a change to a file
// of the table, but at most once in kGather: a BBS that rewrites USERON.BBS record by record costs
// a look at its first write and one kGather later, not one a record. kLookEvery after the last look
// where there is no watch (none to be had, a network file system, KIVOT_WATCH=off) or the table
// could not be read; and for the owners that lapse, which no file tells of (owner_lapses.h): at the
// moment the first runs out, and kLookEvery after the last look while one names a process.
// Everything runs on the I/O loop; nothing waits but the loop.

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/system_timer.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/watch/file_watch.h"

namespace kivot::web {

class TableLooks {
 public:
  static constexpr std::chrono::milliseconds kGather{40};
  static constexpr std::chrono::seconds kLookEvery{5};

  // watch: none for the looks every kLookEvery only. look: reads the table; it calls watchFiles.
  TableLooks(boost::asio::io_context& io, FileWatch* watch, std::function<void()> look);
  TableLooks(const TableLooks&) = delete;
  TableLooks& operator=(const TableLooks&) = delete;

  // Looks now, and from now on as above.
  void start();
  // The files a look found the table in; the watch tells of these from now on.
  void watchFiles(const std::vector<WatchedFile>& files);
  // A look made for someone else (a request): it counts as the one due.
  void looked();
  // What the last look found: whether looks every kLookEvery are needed besides the watch (the
  // table could not be read, an owner names a process), and when an owner runs out.
  void plan(bool everyFewSeconds, std::optional<std::chrono::system_clock::time_point> runsOut);
  void stop();

 private:
  void lookNow();
  void waitForWatch();
  void watchTold();
  void schedule();

  boost::asio::io_context& io_;
  FileWatch* watch_;
  std::function<void()> look_;
  boost::asio::steady_timer every_;
  boost::asio::steady_timer gather_;
  boost::asio::steady_timer rest_;
  boost::asio::system_timer runsOut_;  // by the wall clock, as owners run out
  std::optional<boost::asio::posix::stream_descriptor> watchFd_;
  bool waitingOnWatch_ = false;
  bool gathering_ = false;
  bool watching_ = false;  // the last watchFiles watched something
  bool stopped_ = false;
  bool everyFewSeconds_ = true;
  std::chrono::steady_clock::time_point lastLook_{};
};

}  // namespace kivot::web
