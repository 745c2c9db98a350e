#pragma once
// An online message on its way into NODE<n>.RA, the message file of node n in the semaphore
// directory. Every writer (the door's S, `kivotnode message`, the SysOp's board) appends one whole
// message with one write, and only to a node someone is on; the door of that node reads it
// (door/message_inbox.h). The layout, every line ended by CR LF:
//
//   header  11 "]497 " sender-name " " 11 "]496 " sender-node ":"
//   body    the lines, an empty line staying empty; the last line is empty
//   end     11 "]258" 1
//
// The codes stand for texts the reader supplies: "Message from ", " on node ", and a stop that
// shows "Press (Enter) To Continue: " and waits for Enter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/bbs_node_messages.h"

namespace kivot::online {

inline constexpr std::string_view kMessageHeaderStart = "\x0b]497 ";
inline constexpr std::string_view kMessageHeaderCode = "\x0b]497";
inline constexpr std::string_view kMessageNodeStart = " \x0b]496 ";
inline constexpr std::string_view kMessageStopLine = "\x0b]258\x01";

// What the message editor takes: up to 20 lines of up to 70 characters.
inline constexpr std::size_t kMessageLines = 20;
inline constexpr std::size_t kMessageLineWidth = 70;

// The node a message from the SysOp is signed with: no caller is on node 0, and an answer to it is
// no message (the door's destination prompt takes 0 as "abort").
inline constexpr int kSysopNode = 0;
inline constexpr std::string_view kSysopSender = "SysOp";

// One message as the bytes that are appended in one write. Control characters in the name are
// blanked, so that no name can break the header's layout.
std::string encodeMessage(std::string_view senderName, int senderNode, const std::vector<std::string>& body);

// NODE<n>.RA in the semaphore directory (which ends with its separator).
std::string messagePath(std::string_view semaphoreDirectory, int node);

// A text written elsewhere (a script's lines, a command line) as the body of a message, the way
// the door's editor would have taken it: CP437, each line end a line, control characters blanked,
// a line longer than 70 characters wrapped at its last blank within them (or cut there when it
// has none), blank lines at the end left out and one empty line behind the text, as the editor
// ends. Nothing when there is no text, or more than 20 lines of it: `problem` says which.
struct MessageBody {
  std::vector<std::string> lines;
  std::string problem;  // empty: the body is good
};
MessageBody messageBodyOf(std::string_view cp437Text);

// Where a message goes: the RemoteAccess directory (whose node records say who is on) and the
// semaphore directory, both with their separators; and the BBS's own node messages, when it has
// them, which carry it for a caller outside the door (online/bbs_node_messages.h).
struct MessagePlaces {
  std::string raDirectory;
  std::string semaphoreDirectory;
  BbsNodeMessages* bbs = nullptr;
};

// A message from `senderName` on `senderNode`, its body as the door's editor ends it (its last
// line empty).
struct OutgoingMessage {
  std::string senderName;  // CP437
  int senderNode = 0;
  std::vector<std::string> body;
};

// Sends the message when someone is on the node (its record names a caller whose owner, if it
// has one, is not gone), as the door's own send checks: through the BBS's own node messages
// where they take it, else appended whole (files/whole_append.h) to the node's NODE<n>.RA; says
// who is on the node (the record's name, CP437). A free node gets nothing. File errors throw
// (files::DosError).
std::optional<std::string> deliverMessage(const MessagePlaces& places, int node, const OutgoingMessage& message);

}  // namespace kivot::online
