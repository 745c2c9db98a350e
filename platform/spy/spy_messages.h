#pragma once
// What a door and kivotspy say to each other on a node's socket (SOCK_SEQPACKET: one message a
// packet, so a message never arrives in parts). A message is its kind, one byte at offset 0, then
// its fields, each ended by a line feed; kMaxMessage bytes at most. A field never holds a line
// feed (the encoder turns one into a blank).
//
//   kivotspy -> door                   door -> kivotspy
//   Query                              Info: node, caller, line, charset, since (Unix seconds),
//                                            watched by (a user name, "console", or empty)
//   Attach: TERM, with the terminal's  Welcome | Busy: who watches | Refused: why
//           descriptor                 Detached (after Detach, or once the door let go)
//   Resized: the terminal's size       Ended: the call is over
//            changed (the door draws at once for it)
//   Detach
//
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
};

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
