#include "door/read_messages.h"

#include "door/checkpoints.h"
#include "door/message_file.h"
#include "door/own_activity.h"

namespace kivot::door {

void waitForEnter(Driver& driver) {
  while (driver.waitForKey() != "\r") {
  }
}

void showOnlineMessages(DoorState& state, const std::vector<std::string>& lines) {
  Driver& d = state.driver;
  OwnActivity activity(state, checkpoint::kReadActivity);
  state.checkpoint = checkpoint::kReading;
  withActivityRestored(activity, [&] {
    activity.show("Reading Online Message/Page");
    d.clearScreen();
    state.setColour(ConfigColour::PageText);
    for (const std::string& line : lines) {
      switch (kindOf(line)) {
        case MessageLineKind::Header:
          // A header line that lacks the layout is shown as it is.
          d.sendLine(headerText(line).value_or(line));
          break;
        case MessageLineKind::Stop:
          d.sendText(kPressEnter);
          waitForEnter(d);
          d.sendLine("");
          break;
        case MessageLineKind::Text:
          d.sendLine(line);
          break;
      }
    }
    activity.restore();
    d.sendText(kPressEnter);
    waitForEnter(d);
    d.sendLine("");
  });
}

}  // namespace kivot::door
