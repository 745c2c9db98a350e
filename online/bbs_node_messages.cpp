#include "online/bbs_node_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/host_io.h"
#include "files/shared_open.h"
#include "files/text_file.h"
#include "online/text_rules.h"

namespace kivot::online {

namespace {

// ctrl/node.dab: one record a node, from node 1 on.
constexpr std::size_t kNodeRecordSize = 15;
constexpr std::size_t kStatusAt = 0;
constexpr std::size_t kActionAt = 2;
constexpr std::size_t kMiscAt = 7;  // 16 bits, little-endian
constexpr std::uint8_t kStatusInUse = 3;
constexpr std::uint8_t kStatusQuiet = 4;
constexpr std::uint8_t kActionExternalProgram = 8;
constexpr std::uint16_t kMiscNodeMessage = 1u << 11;
// Synchronet holds a record's lock for a read and a write; a lock still held after this many
// looks, a few milliseconds apart, is left to it, and the message goes to NODE<n>.RA.
constexpr int kLockLooks = 20;
constexpr int kLockLookMs = 10;

// The record's lock as Synchronet takes it: an open file description's write lock on its bytes.
class RecordLock {
 public:
  RecordLock(int fd, off_t at) : fd_(fd), at_(at) {
    for (int look = 0; look < kLockLooks && !held_; ++look) {
      if (look > 0) ::poll(nullptr, 0, kLockLookMs);  // a blocking wait, not a spin
      held_ = change(F_WRLCK);
    }
  }
  ~RecordLock() {
    if (held_) change(F_UNLCK);
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  bool held() const { return held_; }

 private:
  bool change(short type) const {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at_;
    lock.l_len = static_cast<off_t>(kNodeRecordSize);
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }

  int fd_;
  off_t at_;
  bool held_ = false;
};

class SynchronetNodeMessages final : public BbsNodeMessages {
 public:
  SynchronetNodeMessages(std::string ctrl, std::string data) : ctrl_(std::move(ctrl)), data_(std::move(data)) {}

  bool deliver(int node, const NodeMessage& message) override {
    if (node < 1) return false;
    try {
      const std::string nodeFile = files::hostPath(ctrl_ + "node.dab");
      files::OpenedName opened = files::openName(nodeFile, O_RDWR);
      if (opened.kind != files::NameKind::Regular) return false;
      const int fd = opened.fd.get();
      const off_t at = static_cast<off_t>(node - 1) * static_cast<off_t>(kNodeRecordSize);
      RecordLock lock(fd, at);
      if (!lock.held()) return false;
      std::array<std::uint8_t, kNodeRecordSize> record{};
      if (files::readAt(fd, record.data(), record.size(), at, nodeFile) != record.size()) return false;
      const std::uint8_t status = record[kStatusAt];
      // Nobody on the node, or a caller in a door: NODE<n>.RA is where the door finds it.
      if ((status != kStatusInUse && status != kStatusQuiet) || record[kActionAt] == kActionExternalProgram)
        return false;
      char name[16];
      std::snprintf(name, sizeof name, "n%03d.msg", node);
      files::appendToFile(data_ + "msgs/" + name, synchronetMessageText(message));
      std::uint16_t misc = static_cast<std::uint16_t>(record[kMiscAt] | (record[kMiscAt + 1] << 8));
      misc |= kMiscNodeMessage;
      record[kMiscAt] = static_cast<std::uint8_t>(misc & 0xff);
      record[kMiscAt + 1] = static_cast<std::uint8_t>(misc >> 8);
      files::writeAt(fd, record.data(), record.size(), at, nodeFile);
      return true;
    } catch (const files::DosError&) {
      return false;  // the BBS's files cannot be used: NODE<n>.RA carries the message
    }
  }

  std::string_view name() const override { return "synchronet"; }

 private:
  std::string ctrl_, data_;
};

}  // namespace

std::string synchronetMessageText(const NodeMessage& message) {
  // Ctrl-A codes: normal, high intensity, cyan; back to normal behind the header.
  std::string text = "\r\n\x01n\x01h\x01"
                     "cMessage from " +
                     blankControls(message.senderName) + " on node " + std::to_string(message.senderNode) +
                     ":\x01n\r\n";
  for (const std::string& line : message.lines) text += blankControls(line) + "\r\n";
  return text;
}

std::unique_ptr<BbsNodeMessages> synchronetNodeMessages(std::string ctrlDirectory, std::string dataDirectory) {
  return std::make_unique<SynchronetNodeMessages>(std::move(ctrlDirectory), std::move(dataDirectory));
}

std::unique_ptr<BbsNodeMessages> bbsNodeMessagesOf(const files::EnvironmentLookup& environment) {
  const char* ctrl = environment("SBBSCTRL");
  const char* data = environment("SBBSDATA");
  if (!ctrl || !*ctrl || !data || !*data) return nullptr;
  return synchronetNodeMessages(files::directoryWithSeparator(ctrl), files::directoryWithSeparator(data));
}

}  // namespace kivot::online
