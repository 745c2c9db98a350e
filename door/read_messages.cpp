#include "door/read_messages.h"

#include <algorithm>

#include "door/checkpoints.h"
#include "door/message_file.h"
#include "door/own_activity.h"
#include "online/text_rules.h"

namespace kivot::door {

namespace {

// Text lines go out together, up to about this many bytes at a time: the very bytes of sending
// them line by line, with a time check a batch instead of a line (a big message is thousands).
constexpr std::size_t kBatchBytes = 8192;
constexpr std::string_view kLineEnd = "\r\n";
// How many lines behind a header cut by line ends in the sender's name may still complete it.
constexpr int kHeaderContinuations = 3;

// What the log says of each message shown, once it is over: its sender as the header names him,
// whatever his name holds (a line end in it cuts the header, and the lines behind it that
// complete it are the header's), and its typed lines (the empty line that ends them left out).
class ReceivedLog {
 public:
  explicit ReceivedLog(DoorLog& log) : log_(log) {}
  ReceivedLog(const ReceivedLog&) = delete;
  ReceivedLog& operator=(const ReceivedLog&) = delete;

  void header(std::string_view line) {
    over();
    open_ = true;
    raw_ = line;
    joined_ = raw_;
    lines_ = 0;
    lastEmpty_ = false;
    continuations_ = parseHeader(raw_) ? 0 : kHeaderContinuations;
  }
  // A whole line of text: the rest of a header cut by a line end in the name, or a line of the
  // message.
  void line(std::string_view text) {
    if (!open_) return;
    if (continuations_ == 0) return count(text.empty());
    --continuations_;
    joined_ += '\r';
    joined_ += text;
    held_.push_back(text.empty());
    if (parseHeader(joined_)) {
      raw_ = joined_;
      held_.clear();
      continuations_ = 0;
    } else if (continuations_ == 0) {
      settle();
    }
  }
  // The end of a line too long for one piece: a line of the message.
  void longLineEnds() {
    if (!open_) return;
    settle();
    count(false);
  }
  // Whole lines of plain text, each ended by CR LF, counted as they were checked.
  void lines(const TextLines& run) {
    if (!open_ || run.empty()) return;
    settle();
    lines_ += run.lineCount();
    lastEmpty_ = run.bytes() == kLineEnd || run.bytes().ends_with("\r\n\r\n");
  }
  // The message is over: its stop, the next header, or the end of what is shown.
  void over() {
    if (!open_) return;
    settle();
    open_ = false;
    std::optional<MessageHeader> header = parseHeader(raw_);
    std::string_view name = header ? header->name : std::string_view(raw_).substr(std::min(raw_.size(), kCodeSize));
    log_.received(name, header ? header->node : std::string_view(), lines_ - (lastEmpty_ ? 1 : 0));
  }

 private:
  // What stands in front of the name: the code and its blank.
  static constexpr std::size_t kCodeSize = 6;

  void count(bool empty) {
    ++lines_;
    lastEmpty_ = empty;
  }
  // Lines held as a header's possible rest that did not complete it are lines of the message.
  void settle() {
    for (bool empty : held_) count(empty);
    held_.clear();
    continuations_ = 0;
  }

  DoorLog& log_;
  bool open_ = false;
  std::string raw_;         // the header line, with the lines that completed it
  std::string joined_;      // the header line with the lines held since
  std::vector<bool> held_;  // the lines held, whether each was empty
  std::size_t lines_ = 0;
  bool lastEmpty_ = false;
  int continuations_ = 0;
};

}  // namespace

void waitForEnter(Driver& driver) {
  while (driver.waitForKey() != "\r") {
  }
}

void showOnlineMessages(DoorState& state, const InboxDelivery& messages, const files::DirectoryNames* raNames) {
  Driver& d = state.driver;
  OwnActivity activity(state, checkpoint::kReadActivity, raNames);
  state.checkpoint = checkpoint::kReading;
  withActivityRestored(activity, [&] {
    activity.show("Reading Online Message/Page");
    d.clearScreen();
    state.setColour(ConfigColour::PageText);
    std::string blanked, batch;
    bool sending = false;
    ReceivedLog received(state.log);
    auto sendBatch = [&] {
      if (batch.empty()) return;
      sending = true;
      d.sendText(batch);
      sending = false;
      batch.clear();
    };
    try {
      auto showPiece = [&](const MessagePiece& piece) {
        if (!piece.textLines.empty()) {  // shown as they stand: no line of them needs looking at
          sendBatch();
          received.lines(piece.textLines);
          d.sendTextLines(piece.textLines);
          return;
        }
        if (!piece.startsLine || !piece.endsLine) {
          if (piece.endsLine) received.longLineEnds();
          sendBatch();
          // A line too long for one piece can only be text.
          d.sendText(online::blankControls(piece.text, blanked));
          if (piece.endsLine) d.sendLine("");
          return;
        }
        std::string_view line = piece.text;
        const MessageLineKind kind = kindOf(line);
        if (kind != MessageLineKind::Text) sendBatch();
        switch (kind) {
          case MessageLineKind::Header: {
            // A header line that lacks the layout is shown as text.
            std::optional<std::string> header = headerText(line);
            received.header(line);
            d.sendLine(header.value_or(online::blankControls(line)));
            break;
          }
          case MessageLineKind::Stop:
            received.over();
            d.sendText(kPressEnter);
            waitForEnter(d);
            d.sendLine("");
            break;
          case MessageLineKind::Text:
            received.line(line);
            batch += online::blankControls(line, blanked);
            batch += kLineEnd;
            if (batch.size() >= kBatchBytes) sendBatch();
            break;
        }
      };
      messages.readPieces(showPiece, TextRuns::Gathered);
      received.over();
    } catch (...) {
      // The lines read before a failure of the file are shown, as they would have been one by one.
      if (!sending) sendBatch();
      throw;
    }
    sendBatch();
    activity.restore();
    d.sendText(kPressEnter);
    waitForEnter(d);
    d.sendLine("");
  });
}

}  // namespace kivot::door
