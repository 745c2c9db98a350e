#pragma once
// A BBS's own node messages, for a caller who is somewhere else on the BBS than in the door: an
// online message for him goes where his BBS shows its own node messages, so that he sees it at its
// menus rather than only once he enters the door. Any sender asks here first (the door's send,
// kivotnode), and writes NODE<n>.RA as ever when the answer is no: the BBS has no such messages,
// or a door runs on that node (the door there claims NODE<n>.RA at once), or the BBS's files
// cannot be used. Nothing is written to both.
//
// Synchronet (found by its own SBBSCTRL and SBBSDATA, which it sets for every door it starts):
// the node's record in ctrl/node.dab (15 bytes a node: status at 0, action at 2, the misc bits at
// 7 and 8, little-endian) says whether a caller is on the node (status in use, or in use quietly)
// and whether he runs an external program (action 8). For a caller at Synchronet's menus the
// message is appended to data/msgs/n<node, 3 digits>.msg and the record's "node message waiting"
// bit (11) set, as Synchronet's own senders do under its lock of that record (an open file
// description's write lock on the record's 15 bytes); Synchronet shows it at his next key.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/environment.h"

namespace kivot::online {

struct NodeMessage {
  std::string_view senderName;  // CP437
  int senderNode = 0;
  const std::vector<std::string>& lines;  // the typed lines, CP437, no control characters
};

class BbsNodeMessages {
 public:
  virtual ~BbsNodeMessages() = default;
  // True when the message went to the BBS's own node messages of `node` (the sender then writes
  // no NODE<n>.RA); false where it is NODE<n>.RA's to carry.
  virtual bool deliver(int node, const NodeMessage& message) = 0;
  // The BBS's name, for the log.
  virtual std::string_view name() const = 0;
};

// Synchronet's node messages in these directories (each ending with its separator).
std::unique_ptr<BbsNodeMessages> synchronetNodeMessages(std::string ctrlDirectory, std::string dataDirectory);

// The node messages of the BBS the environment names (Synchronet's SBBSCTRL and SBBSDATA), or
// none: every message then goes to NODE<n>.RA.
std::unique_ptr<BbsNodeMessages> bbsNodeMessagesOf(const files::EnvironmentLookup& environment);

// The text Synchronet shows for a message: a header line in its colour codes, then the lines.
std::string synchronetMessageText(const NodeMessage& message);

}  // namespace kivot::online
