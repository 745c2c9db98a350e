#pragma once
// What kivotweb serves, from the BBS's files: the node table read through online/ (as the door's
// listing and kivotnode read it), the event streams it feeds, and the page. A request for the page
// or the JSON looks at the table at once, so that it answers what kivotnode list --json would
// answer that moment; a change it finds goes to the event streams too.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "online/node_table.h"
#include "platform/watch/file_watch.h"
#include "web/connection_slot.h"
#include "web/event_hub.h"
#include "web/header_html.h"
#include "web/node_feed.h"
#include "web/table_looks.h"

namespace kivot::web {

struct SiteDirectories {
  std::string ra;      // USERON.BBS and the node files, with its separator
  std::string config;  // KIVOT.CFG (FLAXU)
  std::string door;    // HEADER.ANS (KIVOT)
};

// An answer's body and how to send it.
struct Document {
  unsigned status = 200;
  std::string_view contentType;
  SharedText body;
};

class Site {
 public:
  using TableReader = std::function<std::vector<online::NodeLine>()>;

  // watch: none for the looks every five seconds only. log: where the SysOp is told what could
  // not be read (once, until it reads again).
  Site(boost::asio::io_context& io, SiteDirectories directories, FileWatch* watch, std::ostream& log);
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  void start();
  void stop();

  Document page();
  Document nodesJson();
  void addStream(boost::asio::ip::tcp::socket socket, ConnectionSlot slot);

 private:
  // Reads the table; false when it could not be read. A look due to the watch or the time plans
  // the next ones by the owners; one for a request only when the table changed.
  bool look(bool planned);
  // Tells the log what `what` reads like now (`now` empty: it reads), when that is news.
  void note(std::string_view what, std::string& said, const std::string& now);
  std::optional<std::vector<std::string>> headerLines();
  std::string bbsName();

  SiteDirectories directories_;
  std::ostream& log_;
  NodeFeed feed_;
  EventHub hub_;
  TableLooks looks_;
  std::size_t watchedNodes_ = 0;
  bool watchedOnce_ = false;
  std::string tableProblem_, headerProblem_;  // what the log was told last; empty: reads

  // The page as last made, and what it was made of.
  struct MadePage {
    std::uint64_t version = 0;
    bool readable = false;
    std::optional<std::vector<std::string>> headerLines;
    std::string bbsName;
    std::string listedAt;
    HeaderHtml header;
    SharedText html;
  };
  std::optional<MadePage> page_;
};

}  // namespace kivot::web
