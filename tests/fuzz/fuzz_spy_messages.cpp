// The messages a node's socket carries, over any bytes: a packet is a message or nothing, and a
// message decoded is encoded back to the same bytes (a peer's words are never read two ways).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/spy/spy_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto message = kivot::spy::decodeMessage(bytes);
  if (!message) return 0;
  if (message->fields.size() != kivot::spy::fieldCount(message->kind)) __builtin_trap();
  if (kivot::spy::encodeMessage(*message) != bytes) __builtin_trap();
  return 0;
}
