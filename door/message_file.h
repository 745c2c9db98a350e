#pragma once
// NODE<n>.RA, the online message file of node n in RemoteAccess's semaphore directory. A text file
// of lines ended by CR LF; each send appends one complete message behind whatever the file holds:
//
//   header  11 "]497 " sender-name " " 11 "]496 " sender-node ":"
//   body    the typed lines, an empty line staying empty
//   end     11 "]258" 1
//
// The codes stand for texts the reader supplies: "Message from ", " on node ", and a stop that
// shows "Press (Enter) To Continue: " and waits for Enter.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::door {

// One message as the bytes that are appended in one write. Control characters in the name are
// blanked, so that no name can break the header's layout.
std::string encodeMessage(std::string_view senderName, int senderNode, const std::vector<std::string>& body);

enum class MessageLineKind { Header, Stop, Text };

MessageLineKind kindOf(std::string_view line);
// "Message from <name> on node <node>:" for a header line in the layout above; empty when the
// line is not one (it is then shown as text). Control characters in name and node are blanked.
std::optional<std::string> headerText(std::string_view line);

// Splits file bytes into lines: a line ends at CR (an LF right after it belongs to it) or at a
// lone LF. Ctrl-Z characters are dropped rather than taken as the end of the file, so that a
// message appended behind a DOS end-of-file mark is not lost. With completeOnly, a last line
// without its line end is left unread; `consumed` tells how many bytes the lines took.
std::vector<std::string> splitMessageLines(std::string_view bytes, bool completeOnly, std::size_t* consumed = nullptr);

}  // namespace kivot::door
