#pragma once
// What a door says of its call (the Info message of its node's socket), as kivotspy keeps it. The
// door is a stranger to kivotspy (it may run as another user): what it says is checked as it is
// read, and its texts are shown with their control characters made visible.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/spy/spy_messages.h"

namespace kivot::spy {

struct DoorInfo {
  int node = 0;
  std::string caller;  // CP437, as the door has it
  std::string line;
  std::string charset;
  std::int64_t since = 0;    // Unix seconds
  std::string watchedBy;     // empty: nobody
  std::int64_t timeUp = 0;   // when the caller's time runs out; 0: not known
  std::int64_t lastKey = 0;  // when the caller last typed; 0: not yet
  friend bool operator==(const DoorInfo&, const DoorInfo&) = default;
};

// Nothing for a message that is no Info, or one whose node or times are not numbers.
std::optional<DoorInfo> doorInfoOf(const Message& message);

// How the call ended, in the SysOp's words, from the log's word the door sent ("hung-up": "the
// caller hung up"); a word it does not know is shown as it came, made visible; empty for none.
std::string endedWords(std::string_view how);

}  // namespace kivot::spy
