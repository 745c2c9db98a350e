// kivotnode's command line over any bytes, the arguments split at NUL bytes as the BBS's event
// would hand them on: whatever the parse accepts is in its ranges, and its texts become fields
// that hold no control character and fit their widths.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/node_status.h"
#include "nodetool/command_line.h"
#include "nodetool/node_files.h"
#include "nodetool/node_text.h"
#include "online/text_rules.h"

namespace {

void checkField(std::string_view field, std::size_t width) {
  if (field.size() > width) __builtin_trap();
  for (char c : field) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  while (!input.empty()) {
    std::size_t end = input.find('\0');
    arguments.push_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  using namespace kivot::nodetool;
  Command command = parseCommandLine(arguments);
  if (const auto* set = std::get_if<SetNode>(&command)) {
    if (set->node < 1 || set->node > kMaxNode || set->status < 0 || set->status > kMaxStatus ||
        set->speed > kMaxSpeed || set->name.empty())
      __builtin_trap();
    kivot::NodeStatus record = recordFor(*set);
    checkField(record.userName, kivot::NodeStatus::kUserNameWidth);
    checkField(record.location, kivot::NodeStatus::kLocationWidth);
    checkField(record.activityText, kivot::NodeStatus::kActivityWidth);
    if (record.nodeNumber != set->node) __builtin_trap();
  } else if (const auto* freed = std::get_if<FreeNode>(&command)) {
    if (freed->node < 1 || freed->node > kMaxNode) __builtin_trap();
  }
  for (std::string_view argument : arguments) checkField(fieldText(argument, 70), 70);
  return 0;
}
