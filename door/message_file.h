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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/text_lines.h"

namespace kivot::door {

// One message as the bytes that are appended in one write. Control characters in the name are
// blanked, so that no name can break the header's layout.
std::string encodeMessage(std::string_view senderName, int senderNode, const std::vector<std::string>& body);

enum class MessageLineKind { Header, Stop, Text };

MessageLineKind kindOf(std::string_view line);

// A header line's sender as the file holds it, control characters and all: the name runs to the
// last second code, so that whatever another program put into a name (a vertical tab, an escape
// sequence) still leaves the node where it is.
struct MessageHeader {
  std::string_view name;
  std::string_view node;
};
// The header of a line in the layout above; empty when the line is not one.
std::optional<MessageHeader> parseHeader(std::string_view line);
// "Message from <name> on node <node>:" for a header line in the layout above; empty when the
// line is not one (it is then shown as text). Control characters in name and node are blanked.
std::optional<std::string> headerText(std::string_view line);

// Splits file bytes into lines: a line ends at CR (an LF right after it belongs to it) or at a
// lone LF. Ctrl-Z characters are dropped rather than taken as the end of the file, so that a
// message appended behind a DOS end-of-file mark is not lost. With completeOnly, a last line
// without its line end is left unread; `consumed` tells how many bytes the lines took.
std::vector<std::string> splitMessageLines(std::string_view bytes, bool completeOnly, std::size_t* consumed = nullptr);

// How many bytes of `bytes` the complete lines take: up to behind the last line end. A CR as the
// very last byte counts only with `lastCrEnds` (at the end of a file its LF may yet follow; in
// front of more bytes that are not an LF it ends a line).
std::size_t completeLinesEnd(std::string_view bytes, bool lastCrEnds = false);

// A piece of a line: a whole line, or, for a line longer than the splitter's piece size, a part
// of it; the pieces of one line follow each other. A splitter that gathers text runs also hands
// on runs of whole text lines as one piece (textLines, the same bytes as text): none of them a
// header or a stop, so they are shown just as they stand in the file.
struct MessagePiece {
  std::string_view text;
  bool startsLine;
  bool endsLine;
  TextLines textLines{};
};

enum class TextRuns { LineByLine, Gathered };

// The splitting of splitMessageLines over bytes that come in parts (a file read piece by piece),
// handing on each line, or each piece of at most `maxPiece` bytes of a longer one, as it is
// complete. Nothing but the line in progress is kept. With TextRuns::Gathered, runs of whole
// text lines within one feed go on as one piece; only lines that need looking at go one by one.
class MessageLineSplitter {
 public:
  using Sink = std::function<void(const MessagePiece&)>;
  explicit MessageLineSplitter(std::size_t maxPiece = std::string::npos, TextRuns runs = TextRuns::LineByLine)
      : maxPiece_(maxPiece), runs_(runs) {}

  void feed(std::string_view bytes, const Sink& sink);
  // The bytes are over: a last line without its line end is handed on.
  void finish(const Sink& sink);

 private:
  void handOn(std::string_view text, bool endsLine, const Sink& sink);

  std::size_t maxPiece_;
  TextRuns runs_;
  std::string current_;
  bool started_ = false;  // a piece of the current line has been handed on
  bool afterCr_ = false;  // an LF now belongs to the CR in front of it
};

}  // namespace kivot::door
