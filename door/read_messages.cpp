#include "door/read_messages.h"

#include "door/checkpoints.h"
#include "door/message_file.h"
#include "door/own_activity.h"
#include "door/text_rules.h"

namespace kivot::door {

void waitForEnter(Driver& driver) {
  while (driver.waitForKey() != "\r") {
  }
}

void showOnlineMessages(DoorState& state, const InboxDelivery& messages) {
  Driver& d = state.driver;
  OwnActivity activity(state, checkpoint::kReadActivity);
  state.checkpoint = checkpoint::kReading;
  withActivityRestored(activity, [&] {
    activity.show("Reading Online Message/Page");
    d.clearScreen();
    state.setColour(ConfigColour::PageText);
    messages.readPieces([&](const MessagePiece& piece) {
      if (!piece.startsLine || !piece.endsLine) {
        // A line too long for one piece can only be text.
        d.sendText(blankControls(piece.text));
        if (piece.endsLine) d.sendLine("");
        return;
      }
      std::string_view line = piece.text;
      switch (kindOf(line)) {
        case MessageLineKind::Header:
          // A header line that lacks the layout is shown as text.
          d.sendLine(headerText(line).value_or(blankControls(line)));
          break;
        case MessageLineKind::Stop:
          d.sendText(kPressEnter);
          waitForEnter(d);
          d.sendLine("");
          break;
        case MessageLineKind::Text:
          d.sendLine(blankControls(line));
          break;
      }
    });
    activity.restore();
    d.sendText(kPressEnter);
    waitForEnter(d);
    d.sendLine("");
  });
}

}  // namespace kivot::door
