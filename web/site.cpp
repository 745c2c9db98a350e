#include "web/site.h"

#include <ctime>
#include <sstream>

#include "edge/program_edge.h"
#include "files/dos_path.h"
#include "formats/config_record.h"
#include "formats/header_lines.h"
#include "online/listing_entry.h"
#include "online/node_owner.h"
#include "web/owner_lapses.h"
#include "web/page.h"

namespace kivot::web {

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kUnreadable = "The BBS's node list cannot be read just now";

std::string failureText(const std::exception_ptr& error) {
  std::ostringstream text;
  edge::reportFailure("kivotweb", error, text);
  std::string said = text.str();
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

std::string clockTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = "";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// What counts as a change of a file of the table, as for the door's listing: not a writer's close,
// which the look's own reads make (USERON.BBS and KIVOT.CFG are opened for writing, as the
// record files of every program are), and which follows a write that is told anyway.
constexpr unsigned kTableChanges = change::kCreated | change::kWritten | change::kMovedIn | change::kRemoved;

// Every file of the table the listing reads, for nodes 1 to `nodes`.
std::vector<WatchedFile> tableFiles(const SiteDirectories& d, std::size_t nodes) {
  std::vector<WatchedFile> files = {{d.ra + std::string(online::kNodeStatusFile), kTableChanges},
                                    {d.config + std::string(online::kConfigFile), kTableChanges}};
  for (int node = 1; node <= static_cast<int>(nodes); ++node)
    for (const std::string& path :
         {online::activityPath(d.ra, node), online::labelPath(d.ra, node), online::ownerPath(d.ra, node)})
      files.push_back({path, kTableChanges});
  return files;
}

}  // namespace

Site::Site(boost::asio::io_context& io, SiteDirectories directories, FileWatch* watch, std::ostream& log)
    : directories_(std::move(directories)), log_(log), hub_(io), looks_(io, watch, [this] { look(true); }) {}

void Site::start() { looks_.start(); }

void Site::stop() {
  looks_.stop();
  hub_.closeAll();
}

void Site::note(std::string_view what, std::string& said, const std::string& now) {
  if (said == now) return;
  if (now.empty())
    log_ << "kivotweb: " << what << " reads again\n";
  else
    log_ << now << "\n";
  log_.flush();
  said = now;
}

bool Site::look(bool planned) {
  std::optional<NodeFeed::Change> change;
  bool readable = true;
  try {
    change = feed_.update(online::readNodeTable(directories_.ra, directories_.config));
    note("the node table", tableProblem_, "");
  } catch (...) {
    readable = false;
    note("the node table", tableProblem_, failureText(std::current_exception()));
    change = feed_.unreadable();
  }
  if (change) hub_.publish(*change);
  // A table that grew or shrank is watched anew; one that never read is watched as far as it can.
  const std::size_t nodes = feed_.lines().size();
  if (!watchedOnce_ || nodes != watchedNodes_ || !readable) {
    watchedOnce_ = true;
    watchedNodes_ = nodes;
    looks_.watchFiles(tableFiles(directories_, nodes));
  }
  if (!readable) {
    looks_.plan(true, std::nullopt);
  } else if (planned || change) {
    const OwnerLapses lapses = ownerLapses(feed_.lines());
    std::optional<std::chrono::system_clock::time_point> runsOut;
    if (lapses.firstRunsOut)
      runsOut = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(*lapses.firstRunsOut));
    looks_.plan(lapses.processes, runsOut);
  }
  return readable;
}

std::optional<std::vector<std::string>> Site::headerLines() {
  const std::string path = directories_.door + std::string(kHeaderFile);
  try {
    auto lines = readHeaderLines(path);
    note(kHeaderFile, headerProblem_, "");
    return lines;
  } catch (...) {
    note(kHeaderFile, headerProblem_, failureText(std::current_exception()));
    return std::nullopt;
  }
}

std::string Site::bbsName() {
  const std::string path = directories_.config + std::string(online::kConfigFile);
  try {
    return files::fileExists(path) ? loadConfig(path).bbsName() : std::string();
  } catch (...) {
    return {};  // the look at the table says what is wrong with the file
  }
}

Document Site::page() {
  const bool readable = look(false);
  looks_.looked();
  auto lines = headerLines();
  std::string name = bbsName();
  std::string listedAt = clockTime();
  const bool same = page_ && page_->version == feed_.version() && page_->readable == readable &&
                    page_->headerLines == lines && page_->bbsName == name && page_->listedAt == listedAt;
  if (!same) {
    MadePage made;
    if (page_ && page_->headerLines == lines)
      made.header = std::move(page_->header);
    else if (lines)
      made.header = headerHtml(*lines);
    made.version = feed_.version();
    made.readable = readable;
    made.headerLines = std::move(lines);
    made.bbsName = std::move(name);
    made.listedAt = listedAt;
    PageParts parts;
    parts.bbsName = made.bbsName;
    parts.header = made.headerLines ? &made.header : nullptr;
    parts.state = readable ? "Listed at " + listedAt + "." : std::string(kUnreadable) + ".";
    made.html = std::make_shared<const std::string>(pageHtml(parts, feed_.lines()));
    page_ = std::move(made);
  }
  return {readable ? 200U : 500U, kHtml, page_->html};
}

Document Site::nodesJson() {
  const bool readable = look(false);
  looks_.looked();
  if (!readable)
    return {500, "text/plain; charset=utf-8", std::make_shared<const std::string>(std::string(kUnreadable) + ".\n")};
  return {200, kJson, feed_.json()};
}

void Site::addStream(boost::asio::ip::tcp::socket socket, ConnectionSlot slot) {
  hub_.add(std::move(socket), std::move(slot), feed_.start());
}

}  // namespace kivot::web
