#include "door/send_message.h"

#include <cmath>

#include "door/checkpoints.h"
#include "door/message_file.h"
#include "door/own_activity.h"
#include "door/read_messages.h"
#include "files/shared_open.h"
#include "files/whole_append.h"
#include "formats/cp437.h"
#include "formats/node_status.h"
#include "formats/number_text.h"
#include "online/node_owner.h"

namespace kivot::door {

namespace {

constexpr int kHighestNode = 255;
constexpr int kDestinationWidth = 3;
constexpr std::string_view kNotDelivered = "Message Could Not Be Delivered.";

bool printable(const std::string& key) {
  if (key.size() != 1) return false;  // a local key without a character
  return !isControlCode(key[0]);
}

// A notice, then any key back to the listing.
void notice(Driver& driver, std::string_view line) {
  driver.sendLine(line);
  driver.sendLine("");
  driver.sendText("Press Any Key To Continue: ");
  driver.waitForKey();
}

// Returns the destination node, or 0 to abort.
int askDestination(DoorState& state) {
  for (;;) {
    auto field = state.config.colourPair(ConfigColour::PageText);
    std::string entry =
        state.driver.readField("Destination Node: ", field.foreground, field.background, kDestinationWidth);
    int node = destinationFrom(entry);
    if (node >= 0) return node;
    state.setColour(ConfigColour::Header);
    state.driver.sendLine("Destination Node Must Be Between 1 And 255, Or 0 To Abort.");
  }
}

// The destination's record as the listing would take it; an empty one while RA is gone.
NodeStatus destinationRecord(DoorState& state, int destination) {
  try {
    NodeStatus record = online::liveRecord(online::OwnerFiles(state.raDirectory), destination,
                                           readOneNodeRecord(state.nodeStatusPath(), destination));
    state.directories.there(state.raDirectory);
    return record;
  } catch (const files::DosError& e) {
    if (!state.directories.goneFor(state.raDirectory, e)) throw;
    return {};
  }
}

// Appends the message to the destination's file in one piece. False when it cannot be delivered
// for what is no fault of the BBS: a name another user planted there, a semaphore directory that
// is gone, or a file system that would not take it for a while; every other failure ends the call
// through the error report as ever.
bool deliver(DoorState& state, int destination, const std::string& message) {
  try {
    files::appendWhole(state.messagePath(destination), message, state.delivery);
  } catch (const files::DeliveryFailed& failed) {
    state.log.unsent(destination, failed.what());
    return false;
  } catch (const files::RefusedName& refused) {
    const std::string outcome = "message to node " + std::to_string(destination) + " not sent";
    state.log.refusedFile(refused.hostPath(), refused.kind(), outcome);
    state.platform.console.lastingNote(std::string(refused.what()) + "; " + outcome);
    return false;
  } catch (const files::DosError& e) {
    if (!state.directories.goneFor(state.semaphorePath, e)) throw;
    return false;
  }
  state.directories.there(state.semaphorePath);
  return true;
}

void composeAndSend(DoorState& state, OwnActivity& activity, int destination, const std::string& recipient) {
  Driver& d = state.driver;
  activity.show("Sending Online Message To " + recipient);
  d.clearScreen();
  state.setColour(ConfigColour::Header);
  d.sendLine("Enter Your Message Below.  Maximum Of 20 Lines And 70");
  d.sendLine("Characters Per Line.  Enter A Blank Line When Done.");
  d.sendLine("");
  std::vector<std::string> body = editMessage(state);
  d.sendLine("");
  d.sendLine("");
  d.sendText("Send Message (Y/n): ");
  std::string answer = d.waitForKey();
  state.setColour(ConfigColour::Header);
  d.sendLine("");
  d.sendLine("");
  if (answer != "N" && answer != "n") {
    // The last line is the empty one that ended the message (or the one the 20th always gets).
    const std::vector<std::string> typed(body.begin(), body.end() - 1);
    const online::NodeMessage message{state.drop.userName, *state.ownNode, typed};
    if (state.nodeMessages && state.nodeMessages->deliver(destination, message)) {
      state.log.sent(destination, typed.size(), state.nodeMessages->name());
      d.sendLine("Message Sent.");
    } else if (deliver(state, destination, encodeMessage(state.drop.userName, *state.ownNode, body))) {
      state.log.sent(destination, typed.size());
      d.sendLine("Message Sent.");
    } else {
      d.sendLine(kNotDelivered);
    }
  } else {
    d.sendLine("Message Aborted.");
  }
}

}  // namespace

int destinationFrom(const std::string& entry) {
  double value = basicValue(entry);
  if (value == 0) return 0;
  if (value != std::floor(value) || value < 1 || value > kHighestNode) return -1;
  return static_cast<int>(value);
}

std::vector<std::string> editMessage(DoorState& state) {
  Driver& d = state.driver;
  std::vector<std::string> lines;
  for (int n = 1;; ++n) {
    state.setColour(ConfigColour::Number);
    d.sendText((n < 10 ? " " : "") + std::to_string(n) + " ");
    state.setColour(ConfigColour::Colon);
    d.sendText(": ");
    std::string& line = lines.emplace_back();
    for (;;) {
      state.setColour(ConfigColour::PageText);
      std::string key = d.waitForKey();
      if (key == "\r") break;
      if (key == "\b") {
        if (!line.empty()) {
          d.eraseBack(1);
          line.pop_back();
        }
      } else if (printable(key) && line.size() < kMessageLineWidth) {
        d.sendText(key);
        line += key;
      }
    }
    if (n >= kMessageLines || line.empty()) break;
    d.sendLine("");
  }
  if (lines.size() == kMessageLines) lines.emplace_back();
  return lines;
}

void sendOnlineMessage(DoorState& state) {
  Driver& d = state.driver;
  if (!state.ownNode) {
    // Without its node number the door cannot sign a message nor be answered.
    d.clearScreen();
    state.setColour(ConfigColour::Header);
    notice(d, "Online Messages Need A Node Number, And This Drop File Gives None.");
    return;
  }
  OwnActivity activity(state, checkpoint::kSendActivity);
  state.checkpoint = checkpoint::kSending;
  withActivityRestored(activity, [&] {
    d.clearScreen();
    state.setColour(ConfigColour::Header);
    int destination = askDestination(state);
    if (destination == 0) return;
    NodeStatus record = destinationRecord(state, destination);
    if (!record.occupied()) {
      notice(d, "There Is No One On That Node.");
      return;
    }
    composeAndSend(state, activity, destination, record.userName);
    activity.restore();
    d.sendLine("");
    d.sendText(kPressEnter);
    waitForEnter(d);
  });
}

}  // namespace kivot::door
