#pragma once
// Picking up the online messages other nodes append to this node's NODE<me>.RA, without ever
// losing one. Reading the file and then deleting it would lose whatever another node appends in
// between; instead the file is claimed: renamed to a private name beside it (new messages then go
// into a new NODE<me>.RA), and read once no process still has it open for writing, which a read
// lease tells. Where no lease can be had, the claimed file is kept and read on from where the
// last look ended, and deleted once its size has stayed the same from one look to the next.
// A claimed file left by an earlier run is read first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/waiter.h"

namespace kivot::files {
class ClaimedFile;
}

namespace kivot::door {

struct InboxOptions {
  bool useLeases = true;
  // How long a look waits for writers that still have the claimed file open.
  int writerWaitMs = 500;
  int writerPollMs = 10;
};

class MessageInbox {
 public:
  MessageInbox(std::string messagePath, Waiter& waiter, InboxOptions options = {});

  // The lines that arrived since the last look, in file order (empty when none did).
  std::vector<std::string> collect();

  const std::string& claimedPath() const { return claimedPath_; }
  static std::string claimedPathFor(const std::string& messagePath) { return messagePath + ".CLAIMED"; }

 private:
  bool writersGone(files::ClaimedFile& file);
  // Reads what the claimed file holds beyond the last look; true when it is done and deleted.
  bool readClaimed(std::vector<std::string>& lines);

  std::string messagePath_;
  std::string claimedPath_;
  Waiter& waiter_;
  InboxOptions options_;
  std::uint64_t readOffset_ = 0;
  std::optional<std::uint64_t> sizeAtLastLook_;
};

}  // namespace kivot::door
