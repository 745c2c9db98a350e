// The node status and configuration records decoded from any bytes, and written back.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/config_record.h"
#include "formats/node_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kivot::NodeStatus::kSize> node{};
  std::copy_n(data, std::min(size, node.size()), node.begin());
  kivot::NodeStatus decoded = kivot::NodeStatus::decode(node);
  if (kivot::NodeStatus::decode(decoded.encode()).userName != decoded.userName) __builtin_trap();

  kivot::ConfigRecord config;
  std::copy_n(data, std::min(size, config.bytes().size()), config.bytes().begin());
  if (kivot::statusTextOf(decoded, config).size() > kivot::ConfigRecord::kStatusTextWidth) __builtin_trap();
  kivot::ConfigRecord copy = config;
  copy.setSysopName(config.sysopName());
  copy.setBbsName(config.bbsName());
  copy.setSemaphorePath(config.semaphorePath());
  for (int k = 1; k <= kivot::kStatusTextCount; ++k) copy.setStatusText(k, config.statusText(k));
  for (int k = 1; k <= kivot::kStatusTextCount; ++k)
    if (copy.statusText(k) != config.statusText(k)) __builtin_trap();
  return 0;
}
