#pragma once
// Picking up the online messages other nodes append to this node's NODE<me>.RA, without ever
// losing one. Writers open the file for appending, write one message in one write and close it;
// there is no lock. The protocol on the reading side:
//
//  1. Claim: NODE<me>.RA is renamed to the first free claimed name beside it, NODE<me>.RA.CLAIMED,
//     NODE<me>.RA.CLAIMED2, ... (never over one already there). A writer that opens NODE<me>.RA
//     afterwards creates a new file; one that opened it before writes into the claimed file.
//  2. Read: a claimed file is read up to its last complete line. It is finished once a read lease
//     says that no process has it open for writing: no one else opens the private name, so nothing
//     more can arrive. Right after the claim a look waits a little for writers to close (most are
//     in the middle of their one write).
//  3. A writer that keeps the file open (a paused process, a slow network file system): the file
//     is kept, and at every look what arrived in it is read on from where the last look ended,
//     until it is finished. Meanwhile every look claims NODE<me>.RA again into the next free name,
//     so the messages other nodes send still arrive at the next refresh. The claimed names are
//     bounded; with all of them held, new messages wait in NODE<me>.RA.
//  4. Nothing is deleted before it has been shown: a look hands out what is ready (`collect`),
//     and only once the caller has passed the last stop (`delivered`) are the finished files
//     deleted and the read positions of the others moved on. A door that ends before then finds
//     the claimed files at its next start and shows them from their beginning again: shown twice
//     rather than lost.
//  5. Where no lease can be had (a file of another owner, a network file system, where a lease is
//     granted while a writer on another machine holds the file), whether writers still have the
//     file open cannot be known: the file is finished once its size has held still from one look
//     to the next and no writer holds a write lock on it (the senders of this door append under
//     one, files/whole_append.h). Most messages need neither: a sender puts a message in place
//     whole when no file is under the name, so the file is complete when it is claimed.
//  6. Only regular files are read, never through a symbolic link; anything else under a claimed
//     name (a link, a directory, a pipe) is set aside unread as NODE<me>.RA.ASIDE<k>, with a note;
//     the eight newest such names stay, older ones are removed (files/set_aside.h).
//  7. A semaphore directory that is gone (removed, renamed away) holds nothing for the moment: a
//     look finds no message, the claimed files that went with it are forgotten, and the next look
//     after it is back (a new directory under the name) claims from there. The look says so
//     (directoryGone) rather than throw: the door decides whether that ends the call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/message_file.h"
#include "files/claim_file.h"
#include "files/dos_error.h"
#include "platform/clock/waiter.h"
#include "platform/watch/file_watch.h"

namespace kivot::door {

struct InboxOptions {
  bool useLeases = true;  // false on a network file system: the size held still decides
  // How long a look waits right after a claim for writers that still have the file open.
  int writerWaitMs = 500;
  int writerPollMs = 10;
  // How many claimed files there may be at once (held by writers that do not close, or left over).
  int claimedNames = 16;
};

// What one look found, read piece by piece while it is shown.
class InboxDelivery {
 public:
  // Whether there is anything to show.
  bool hasText() const;
  // Every line of it in file order, in pieces of at most kPieceBytes: the file is read in parts,
  // so memory stays the same whatever its size; runs of text lines as one piece when Gathered.
  void readPieces(const MessageLineSplitter::Sink& sink, TextRuns runs = TextRuns::LineByLine) const;

  static constexpr std::size_t kPieceBytes = 16 * 1024;
  static constexpr std::size_t kReadBytes = 128 * 1024;

 private:
  friend class MessageInbox;
  struct Part {
    files::ClaimedFile file;
    int slot;
    std::uint64_t from, to;  // the bytes ready to show
    bool finished;           // no more can arrive: delete once shown
  };
  std::vector<Part> parts_;
};

class MessageInbox {
 public:
  using Note = std::function<void(const std::string&)>;
  // note: tells the SysOp of a name set aside.
  MessageInbox(std::string messagePath, Waiter& waiter, InboxOptions options = {}, Note note = {});

  // What arrived since the last delivery, in file order; nothing is taken from the files yet.
  InboxDelivery collect();
  // The caller has seen all of `delivery` (the one of the last collect): finished files are
  // deleted and the others are not shown again.
  void delivered(const InboxDelivery& delivery);

  // Why the last collect found the semaphore directory not there: the error
  // of the file it looked at; nothing while it is there. Such a look found nothing and failed in
  // nothing: whether a directory that is gone is an error is the caller's to say.
  const std::optional<files::DosError>& directoryGone() const { return directoryGone_; }

  std::string claimedPath(int slot) const;
  // What a watch tells, with `tag`, when a look would find more: NODE<me>.RA written and closed
  // or renamed into place, or a claimed file that a writer held open closed at last.
  std::vector<WatchedFile> watchList(unsigned tag) const;
  // The same for a look at the files' stats, which costs a request to the server a name: NODE<me>.RA
  // and the claimed files held now (a name not yet claimed is not there).
  std::vector<WatchedFile> lookList(unsigned tag) const;

 private:
  struct Claim {
    explicit Claim(int s) : slot(s) {}
    int slot;
    std::uint64_t shownTo = 0;
    std::optional<std::uint64_t> sizeAtLastLook;  // for the size watch without leases
    bool fresh = true;                            // claimed (or found) at this look
  };

  // Adds what is ready in the claim to the delivery; false when the name is gone or set aside.
  bool look(Claim& claim, InboxDelivery& delivery);
  // The claimed name opened; absent, too, when its directory is gone.
  files::ClaimedOpen openClaimed(const std::string& path);
  files::WriterCheck writersAtLook(files::ClaimedFile& file, bool fresh);
  void setAside(const std::string& path);
  std::optional<int> freeSlot() const;

  std::string messagePath_;
  Waiter& waiter_;
  InboxOptions options_;
  Note note_;
  bool foundLeftovers_ = false;
  std::optional<files::DosError> directoryGone_;
  std::vector<Claim> claims_;  // in the order they were claimed
};

}  // namespace kivot::door
