#pragma once
// What a door and kivotspy say to each other on a node's socket (SOCK_SEQPACKET: one message a
// packet, so a message never arrives in parts). A message is its kind, one byte at offset 0, then
// its fields, each ended by a line feed; kMaxMessage bytes at most. A field never holds a line
// feed (the encoder turns one into a blank).
//
//   kivotspy -> door                   door -> kivotspy
//   Query                              Info: node, caller, line, charset (as decided), since,
//                                            watched by (a user name, "console", or empty),
//                                            time up, last key (each 0 while not known)
//   Subscribe                          Info at once, and again whenever it changes, on the same
//                                      connection, until the call ends (Ended) or the peer goes
//   Attach: TERM, with the terminal's  Welcome: the caller | Busy: who watches | Refused: why
//           descriptor                 Detached (after Detach, or once the door let go)
//   Resized: the terminal's size       Ended: how the call ended (the log's word: "returned",
//            changed (the door draws          "hung-up", "time-up", ...; empty when not known)
//            at once for it)
//   Detach
//   Ask: a SysOp key for the door      (no answer: what it did shows in the next Info, or the end)
//        (hang-up, time+, time-)
//
// Times are Unix seconds in decimal: since when the door runs, when the caller's time runs out,
// when the caller last typed. They are moments rather than counts, so that nothing needs telling
// while they merely run on.
// Anything else ends the conversation: the door drops a peer that says it.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::spy {

enum class MessageKind : char {
  Query = 'Q',
  Info = 'I',
  Attach = 'A',
  Welcome = 'W',
  Busy = 'B',
  Refused = 'N',
  Resized = 'S',
  Detach = 'X',
  Detached = 'D',
  Ended = 'E',
  Subscribe = 'U',
  Ask = 'K',
};

// The SysOp keys a peer may Ask for, as the words the message carries.
inline constexpr std::string_view kAskHangUp = "hang-up", kAskMoreTime = "time+", kAskLessTime = "time-";

// The fields of Info, by position.
namespace info {
inline constexpr std::size_t kNode = 0, kCaller = 1, kLine = 2, kCharset = 3, kSince = 4, kWatchedBy = 5, kTimeUp = 6,
                             kLastKey = 7, kCount = 8;
}

inline constexpr std::size_t kMaxMessage = 1024;

struct Message {
  MessageKind kind = MessageKind::Query;
  std::vector<std::string> fields;
};

// The number of fields each kind carries; a message with another count is not one.
std::size_t fieldCount(MessageKind kind);

std::string encodeMessage(const Message& message);
// Nothing for bytes that are no message.
std::optional<Message> decodeMessage(std::string_view bytes);

// Sends one message, with a descriptor when passFd >= 0, without waiting: false when it could
// not go at once (a peer that stopped reading is dropped, never waited for).
bool sendMessage(int socketFd, const Message& message, int passFd = -1);

// A message received, with the descriptor that came with it (-1: none; the receiver owns it).
struct Received {
  enum class Status { Message, Nothing, Closed, Garbage };
  Status status = Status::Nothing;
  Message message;
  int fd = -1;
};
// Reads one packet without waiting. Nothing: none is there yet; Closed: the peer has gone.
Received receiveMessage(int socketFd);

// Who may attach and query: the door's own user, root, or a member of the spy group.
struct PeerIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // the supplementary groups, where the kernel says them
};
bool peerAllowed(const PeerIdentity& peer, uid_t ownUid, std::optional<gid_t> spyGroup);
// What the kernel says of the process at the other end of a connected socket.
std::optional<PeerIdentity> peerOf(int socketFd);

}  // namespace kivot::spy
