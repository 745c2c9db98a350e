#include "door/read_messages.h"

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

}  // namespace

void waitForEnter(Driver& driver) {
  while (driver.waitForKey() != "\r") {
  }
}

// headerText's lines begin "Message from "; the log keeps "from <name> on node <n>:".
constexpr std::size_t kMessageFromLength = std::string_view("Message ").size();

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
          d.sendTextLines(piece.textLines);
          return;
        }
        if (!piece.startsLine || !piece.endsLine) {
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
            if (header) state.log.received(std::string_view(*header).substr(kMessageFromLength));
            d.sendLine(header.value_or(online::blankControls(line)));
            break;
          }
          case MessageLineKind::Stop:
            d.sendText(kPressEnter);
            waitForEnter(d);
            d.sendLine("");
            break;
          case MessageLineKind::Text:
            batch += online::blankControls(line, blanked);
            batch += kLineEnd;
            if (batch.size() >= kBatchBytes) sendBatch();
            break;
        }
      };
      messages.readPieces(showPiece, TextRuns::Gathered);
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
