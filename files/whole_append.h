#pragma once
// Adding one piece (an online message) to a file that programs on this machine and on others add
// to and take away (NODE<n>.RA: the senders append, the node's reader renames it away and deletes
// it), so that the piece arrives whole, once, or not at all, on a local disk and over NFS, SMB or
// sshfs alike:
//
//  1. Put in place whole. While no file is under the name, the piece is written to a file of its
//     own under a temporary name beside it, and that file is then given the name without replacing
//     anything (a rename that does not replace, or where the file system has none, a link and an
//     unlink). A reader never finds part of it, nor a writer still at it, and no two writers meet
//     in one file.
//  2. Else appended under a lock. The file is opened for appending, without creating it, and
//     written in one write while this writer holds a write lock on the whole file (fcntl, which
//     NFS and SMB carry to the server, so that writers on two machines take turns). Once the lock
//     is held the name must still name the file opened: a reader that took the file away
//     meanwhile may already be done with it, so the writer starts over with step 1.
//  3. What the file system may answer for a moment is tried again for a short while: the name
//     still in this machine's cache after another machine took it away (ENOENT, ESTALE), a name of
//     two links while another program renames by a link and an unlink, a lock another writer
//     holds. Then the piece is not written at all, and DeliveryFailed says why.
//
// RemoteAccess and the other programs read the file as ever: it holds the same lines either way.
// A name that is no regular file of its own (a link, a pipe, ...) is refused (error 75) as by
// every writer (shared_open.h), and nothing is written.

#include <functional>
#include <string>
#include <string_view>

#include "files/dos_error.h"

namespace kivot::files {

// The piece could not be written for the file system's sake; nothing of it was written.
class DeliveryFailed : public DosError {
 public:
  using DosError::DosError;
};

struct DeliveryPatience {
  int totalMs = 3000;    // how long the tries go on (past sshfs's and NFS's name caches' second)
  int firstWaitMs = 10;  // the wait before the second try; it doubles up to longestWaitMs
  int longestWaitMs = 200;
  // How the writer waits between tries; tests act there. By default a poll(2) with no descriptor.
  std::function<void(int ms)> pause;
};

void appendWhole(std::string_view dosPath, std::string_view bytes, const DeliveryPatience& patience = {});

}  // namespace kivot::files
