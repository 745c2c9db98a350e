// The owner line of OWNER.<n>, which any program or user who may write the RA directory can write:
// any bytes decode to an owner or to none, and an owner decoded is written back to the same line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/node_owner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto owner = kivot::online::decodeOwnerLine(line);
  if (!owner) return 0;
  if (owner->pid < 0 || owner->name.empty() || owner->machine.size() > kivot::online::kMaxMachineName) __builtin_trap();
  if (kivot::online::decodeOwnerLine(kivot::online::encodeOwnerLine(*owner)) != owner) __builtin_trap();
  return 0;
}
