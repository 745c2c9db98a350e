#pragma once
// What the inbox hands out, as whole lines, for the tests.

#include <string>
#include <vector>

#include "door/message_inbox.h"

namespace kivot::door::test {

inline std::vector<std::string> linesOf(const InboxDelivery& delivery) {
  std::vector<std::string> lines;
  delivery.readPieces([&](const MessagePiece& piece) {
    if (piece.startsLine) lines.emplace_back();
    lines.back() += piece.text;
  });
  return lines;
}

// One look whose lines are then shown in full.
inline std::vector<std::string> take(MessageInbox& inbox) {
  InboxDelivery delivery = inbox.collect();
  std::vector<std::string> lines = linesOf(delivery);
  inbox.delivered(delivery);
  return lines;
}

}  // namespace kivot::door::test
