#include "web/node_feed.h"

#include "online/node_json.h"

namespace kivot::web {

namespace {

constexpr std::string_view kRetry = "retry: 5000\n\n";

std::string eventText(std::uint64_t id, std::string_view name, std::string_view data) {
  std::string text = "id: " + std::to_string(id) + "\nevent: ";
  text += name;
  text += "\ndata: ";
  text += data;
  text += "\n\n";
  return text;
}

// The values of node_json.h's objects: what a client sees of a node.
bool seenAlike(const online::NodeLine& a, const online::NodeLine& b) {
  if (a.node != b.node || a.shown != b.shown || a.record.occupied() != b.record.occupied()) return false;
  if (!a.record.occupied()) return true;
  return a.record.nodeNumber == b.record.nodeNumber && a.record.baud == b.record.baud &&
         a.record.statusCode == b.record.statusCode;
}

}  // namespace

std::optional<std::vector<online::NodeLine>> changedNodes(const std::vector<online::NodeLine>& before,
                                                          const std::vector<online::NodeLine>& now) {
  if (before.size() != now.size()) return std::nullopt;
  std::vector<online::NodeLine> changed;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (before[i].node != now[i].node) return std::nullopt;
    if (!seenAlike(before[i], now[i])) changed.push_back(now[i]);
  }
  return changed;
}

NodeFeed::NodeFeed()
    : start_(std::make_shared<const std::string>(kRetry)), json_(std::make_shared<const std::string>()) {}

std::string NodeFeed::wholeText() const {
  std::string text;
  if (everRead_) text = eventText(version_, "nodes", online::nodeTableJson(lines_, online::JsonForm::OneLine));
  if (!readable_) text += eventText(version_, "unreadable", "");
  return text;
}

NodeFeed::Change NodeFeed::changeOf(std::string event) {
  ++version_;
  Change change;
  std::string whole = wholeText();
  change.whole = std::make_shared<const std::string>(whole);
  change.event = event.empty() ? change.whole : std::make_shared<const std::string>(std::move(event));
  start_ = std::make_shared<const std::string>(std::string(kRetry) + whole);
  return change;
}

std::optional<NodeFeed::Change> NodeFeed::update(std::vector<online::NodeLine> lines) {
  const bool wasReadable = readable_;
  std::optional<std::vector<online::NodeLine>> changed;
  if (everRead_) changed = changedNodes(lines_, lines);
  // Nothing shown changed, but the lines are kept all the same: their owners may have (a node kept
  // on by another owner now, one that runs out at another time).
  const bool unchanged = wasReadable && changed && changed->empty();
  lines_ = std::move(lines);
  if (unchanged) return std::nullopt;
  readable_ = everRead_ = true;
  json_ = std::make_shared<const std::string>(online::nodeTableJson(lines_));
  // A first table, another number of nodes, or the end of an unreadable spell: the whole table.
  std::string event;
  if (wasReadable && changed)
    event = eventText(version_ + 1, "change", online::nodeTableJson(*changed, online::JsonForm::OneLine));
  return changeOf(std::move(event));
}

std::optional<NodeFeed::Change> NodeFeed::unreadable() {
  if (!readable_ && version_ > 0) return std::nullopt;  // said already
  readable_ = false;
  return changeOf(eventText(version_ + 1, "unreadable", ""));
}

}  // namespace kivot::web
