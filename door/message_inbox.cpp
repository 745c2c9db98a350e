#include "door/message_inbox.h"

#include <algorithm>
#include <utility>

#include "files/dos_error.h"
#include "files/set_aside.h"
#include "files/text_file.h"

namespace kivot::door {

namespace {

// How many names set aside stay for the SysOp to look at; older ones are removed.
constexpr int kAsideKept = 8;

// Behind the last complete line of the file between `from` and `size`, read backwards in parts.
std::uint64_t completeLinesEndOf(const files::ClaimedFile& file, std::uint64_t from, std::uint64_t size) {
  std::uint64_t end = size;
  while (end > from) {
    std::uint64_t start = end - std::min<std::uint64_t>(end - from, InboxDelivery::kReadBytes);
    std::string part = file.read(start, static_cast<std::size_t>(end - start));
    // A CR at the end of a part in front of the file's end has a byte behind it that is no LF.
    std::size_t used = completeLinesEnd(part, end < size);
    if (used > 0) return start + used;
    end = start;
  }
  return from;
}

}  // namespace

bool InboxDelivery::hasText() const {
  return std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.to > p.from; });
}

void InboxDelivery::readPieces(const MessageLineSplitter::Sink& sink, TextRuns runs) const {
  std::string buffer(kReadBytes, '\0');
  for (const Part& part : parts_) {
    MessageLineSplitter splitter(kPieceBytes, runs);
    for (std::uint64_t at = part.from; at < part.to;) {
      const std::size_t got = part.file.read(
          at, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(part.to - at, kReadBytes)));
      if (got == 0) break;  // cut short under us: only a writer of its own could
      at += got;
      splitter.feed(std::string_view(buffer.data(), got), sink);
    }
    splitter.finish(sink);
  }
}

MessageInbox::MessageInbox(std::string messagePath, Waiter& waiter, InboxOptions options, Note note)
    : messagePath_(std::move(messagePath)), waiter_(waiter), options_(options), note_(std::move(note)) {}

std::string MessageInbox::claimedPath(int slot) const {
  return messagePath_ + ".CLAIMED" + (slot == 0 ? std::string() : std::to_string(slot + 1));
}

std::vector<WatchedFile> MessageInbox::watchList(unsigned tag) const {
  // A file is taken once its writer is done with it, not while it is written.
  std::vector<WatchedFile> files = {{messagePath_, change::kClosed | change::kMovedIn, tag}};
  for (int slot = 0; slot < options_.claimedNames; ++slot) files.push_back({claimedPath(slot), change::kClosed, tag});
  return files;
}

std::vector<WatchedFile> MessageInbox::lookList(unsigned tag) const {
  std::vector<WatchedFile> files = {{messagePath_, change::kAny, tag}};
  for (const Claim& claim : claims_) files.push_back({claimedPath(claim.slot), change::kAny, tag});
  return files;
}

InboxDelivery MessageInbox::collect() {
  InboxDelivery delivery;
  directoryGone_.reset();
  if (!foundLeftovers_) {
    // Claimed files of an earlier run come first; the names that are not there drop out below.
    foundLeftovers_ = true;
    for (int slot = 0; slot < options_.claimedNames; ++slot) claims_.emplace_back(slot);
  }
  std::erase_if(claims_, [&](Claim& c) { return !look(c, delivery); });
  // Bounded: a name that turns up in the way and is then set aside or gone frees its slot again.
  for (int tries = 0; tries <= options_.claimedNames; ++tries) {
    auto slot = freeSlot();
    if (!slot) break;
    files::RenameResult claimed;
    try {
      claimed = files::renameNoReplace(messagePath_, claimedPath(*slot));
    } catch (const files::DosError& e) {
      if (e.code() != files::err::kPathNotFound) throw;
      directoryGone_ = e;
      break;
    }
    if (claimed == files::RenameResult::SourceMissing) break;
    // A name that turned up since (put there by hand) is read as a claimed file as well.
    claims_.emplace_back(*slot);
    if (!look(claims_.back(), delivery)) claims_.pop_back();
    if (claimed == files::RenameResult::Renamed) break;
  }
  return delivery;
}

void MessageInbox::delivered(const InboxDelivery& delivery) {
  for (const InboxDelivery::Part& part : delivery.parts_) {
    auto claim = std::find_if(claims_.begin(), claims_.end(), [&](const Claim& c) { return c.slot == part.slot; });
    if (claim == claims_.end()) continue;
    if (part.finished) {
      try {
        files::deleteFile(claimedPath(part.slot));
      } catch (const files::DosError& e) {
        // Already removed by hand, or gone with its directory.
        if (e.code() != files::err::kFileNotFound && e.code() != files::err::kPathNotFound) throw;
      }
      claims_.erase(claim);
    } else {
      claim->shownTo = part.to;
    }
  }
}

bool MessageInbox::look(Claim& claim, InboxDelivery& delivery) {
  std::string path = claimedPath(claim.slot);
  files::ClaimedOpen opened = openClaimed(path);
  if (opened.kind == files::ClaimedOpen::Kind::Absent) return false;
  if (opened.kind != files::ClaimedOpen::Kind::Regular) {
    setAside(path);
    return false;
  }
  files::ClaimedFile& file = *opened.file;
  bool fresh = std::exchange(claim.fresh, false);
  files::WriterCheck writers = writersAtLook(file, fresh);
  std::uint64_t size = file.size();
  bool finished = writers == files::WriterCheck::NoWriters;
  if (writers == files::WriterCheck::Unknown) {
    finished = claim.sizeAtLastLook == size;
    claim.sizeAtLastLook = size;
  }
  // While a writer may still add to it, only whole lines are taken; the rest waits for the next look.
  std::uint64_t to = finished ? size : completeLinesEndOf(file, claim.shownTo, size);
  if (finished || to > claim.shownTo)
    delivery.parts_.push_back({std::move(file), claim.slot, claim.shownTo, to, finished});
  return true;
}

files::ClaimedOpen MessageInbox::openClaimed(const std::string& path) {
  // A writer that put the file in place by a link removes its other name the moment after.
  try {
    for (int waited = 0;; waited += options_.writerPollMs) {
      files::ClaimedOpen opened = files::ClaimedFile::open(path);
      if (opened.kind != files::ClaimedOpen::Kind::SecondName || waited >= options_.writerWaitMs) return opened;
      waiter_.sleepMs(options_.writerPollMs);
    }
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kPathNotFound) throw;
    directoryGone_ = e;  // and the claimed file with it
    return {};
  }
}

files::WriterCheck MessageInbox::writersAtLook(files::ClaimedFile& file, bool fresh) {
  for (int waited = 0;; waited += options_.writerPollMs) {
    // Without leases, a writer that holds its write lock is the one sign of a writer at work.
    files::WriterCheck check = options_.useLeases ? file.checkWriters() : file.checkWriterLock();
    // A file kept from an earlier look is not waited for: that writer may never close.
    if (check != files::WriterCheck::WritersOpen || !fresh || waited >= options_.writerWaitMs) return check;
    waiter_.sleepMs(options_.writerPollMs);
  }
}

void MessageInbox::setAside(const std::string& path) {
  std::optional<std::string> aside;
  try {
    aside = files::setAside(path, messagePath_ + ".ASIDE", kAsideKept);
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kPathNotFound) throw;
    directoryGone_ = e;  // gone with the name meanwhile
    return;
  }
  if (aside && note_) note_(messagePath_ + " is not a regular file: set aside unread as " + *aside);
}

std::optional<int> MessageInbox::freeSlot() const {
  for (int slot = 0; slot < options_.claimedNames; ++slot)
    if (std::none_of(claims_.begin(), claims_.end(), [&](const Claim& c) { return c.slot == slot; })) return slot;
  return std::nullopt;
}

}  // namespace kivot::door
