// What the board takes from strangers, over any bytes: a door's word on its node's socket (the
// Info of its call, how it ended) and a line of the log every node writes. Whatever comes, what
// the board would put on the SysOp's screen holds no control character.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

#include "formats/cp437.h"
#include "platform/spy/spy_messages.h"
#include "spy/board_model.h"
#include "spy/door_info.h"
#include "spy/log_tail.h"

namespace {

void mustBeVisible(std::string_view text) {
  for (char c : text)
    if (kivot::isControlCode(c)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mustBeVisible(kivot::spy::paneLine(bytes));
  mustBeVisible(kivot::spy::endedWords(bytes));
  auto message = kivot::spy::decodeMessage(bytes);
  if (!message) return 0;
  auto door = kivot::spy::doorInfoOf(*message);
  if (!door) return 0;
  if (door->node < 1 || door->node > 255) __builtin_trap();
  for (const kivot::spy::NodeRow& row : kivot::spy::boardRows({}, {{door->node, *door}}, 1767225600)) {
    for (const std::string* text :
         {&row.caller, &row.line, &row.charset, &row.watchedBy, &row.on, &row.left, &row.idle})
      mustBeVisible(*text);
  }
  return 0;
}
