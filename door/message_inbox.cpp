#include "door/message_inbox.h"

#include "door/message_file.h"
#include "files/claim_file.h"
#include "files/text_file.h"

namespace kivot::door {

MessageInbox::MessageInbox(std::string messagePath, Waiter& waiter, InboxOptions options)
    : messagePath_(std::move(messagePath)),
      claimedPath_(claimedPathFor(messagePath_)),
      waiter_(waiter),
      options_(options) {}

std::vector<std::string> MessageInbox::collect() {
  std::vector<std::string> lines;
  // A claimed file still there (from an earlier run, or still open to a writer at the last look)
  // is finished before the next one is claimed.
  if (!readClaimed(lines)) return lines;
  if (files::renameIfPresent(messagePath_, claimedPath_)) readClaimed(lines);
  return lines;
}

bool MessageInbox::writersGone(files::ClaimedFile& file) {
  if (!options_.useLeases) return false;
  for (int waited = 0;; waited += options_.writerPollMs) {
    switch (file.checkWriters()) {
      case files::WriterCheck::NoWriters:
        return true;
      case files::WriterCheck::Unknown:
        return false;
      case files::WriterCheck::WritersOpen:
        break;
    }
    if (waited >= options_.writerWaitMs) return false;
    waiter_.sleepMs(options_.writerPollMs);
  }
}

bool MessageInbox::readClaimed(std::vector<std::string>& lines) {
  auto file = files::ClaimedFile::openIfPresent(claimedPath_);
  if (!file) {
    readOffset_ = 0;
    sizeAtLastLook_.reset();
    return true;
  }
  bool quiet = writersGone(*file);
  std::string bytes = file->readFrom(readOffset_);
  std::uint64_t end = readOffset_ + bytes.size();
  bool settled = quiet || sizeAtLastLook_ == end;
  std::size_t used = 0;
  // While a writer may still add to it, only whole lines are taken; the rest waits for the next look.
  for (std::string& line : splitMessageLines(bytes, !settled, &used)) lines.push_back(std::move(line));
  if (!settled) {
    readOffset_ += used;
    sizeAtLastLook_ = end;
    return false;
  }
  files::deleteFile(claimedPath_);
  readOffset_ = 0;
  sizeAtLastLook_.reset();
  return true;
}

}  // namespace kivot::door
