#pragma once
// What kivotweb tells its event streams, and the node table it tells them of. Server-sent events
// (the HTML standard's text/event-stream), one line of JSON each, the objects of kivotnode list
// --json (online/node_json.h):
//
//   retry: 5000                    first, alone: a browser that lost the stream comes back in 5 s
//
//   id: 7                          the table's version: one more at every change
//   event: nodes                   the whole table: first on every stream, and again when the
//   data: {"nodes":[{...},...]}    number of nodes changed
//
//   id: 8
//   event: change                  the nodes whose values changed, in order
//   data: {"nodes":[{...}]}
//
//   id: 9
//   event: unreadable              the table could not be read; the one sent last still stands
//   data:
//
// The texts are made once for every stream and shared: a stream that is still sending the one
// before gets the whole table instead of a change, so no stream ever keeps more than two.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/node_table.h"

namespace kivot::web {

using SharedText = std::shared_ptr<const std::string>;

inline constexpr std::string_view kKeepAlive = ": keep-alive\n\n";  // a comment: browsers pass over it

class NodeFeed {
 public:
  struct Change {
    SharedText event;  // for a stream that has had every event before
    SharedText whole;  // for one that missed some: the whole table as it is now
  };

  NodeFeed();

  // A table just read: the change to send, when it differs from the last one in what a client is
  // shown (a first table always does).
  std::optional<Change> update(std::vector<online::NodeLine> lines);
  // The table could not be read: the change to send, when it could be read before.
  std::optional<Change> unreadable();

  // What a new stream is sent first.
  const SharedText& start() const { return start_; }
  // The table as last read, and as kivotnode list --json prints it.
  const std::vector<online::NodeLine>& lines() const { return lines_; }
  const SharedText& json() const { return json_; }
  bool readable() const { return readable_; }
  std::uint64_t version() const { return version_; }

 private:
  Change changeOf(std::string event);
  std::string wholeText() const;

  std::vector<online::NodeLine> lines_;
  bool readable_ = false;
  bool everRead_ = false;
  std::uint64_t version_ = 0;
  SharedText start_;
  SharedText json_;
};

// The nodes of `now` whose values a client is shown differently from `before`; none when the two
// have not the same nodes (the whole table is then sent).
std::optional<std::vector<online::NodeLine>> changedNodes(const std::vector<online::NodeLine>& before,
                                                          const std::vector<online::NodeLine>& now);

}  // namespace kivot::web
