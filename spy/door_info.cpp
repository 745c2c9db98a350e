#include "spy/door_info.h"

#include <array>
#include <utility>

#include "formats/visible_controls.h"
#include "platform/spy/run_dir.h"

namespace kivot::spy {

namespace {

// A time as the door sends it: decimal Unix seconds, no more digits than a time has.
std::optional<std::int64_t> unixTime(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<DoorInfo> doorInfoOf(const Message& message) {
  if (message.kind != MessageKind::Info || message.fields.size() != info::kCount) return std::nullopt;
  const auto& f = message.fields;
  auto node = nodeOfSocketName("node" + f[info::kNode] + ".sock");
  auto since = unixTime(f[info::kSince]);
  auto timeUp = unixTime(f[info::kTimeUp]);
  auto lastKey = unixTime(f[info::kLastKey]);
  if (!node || !since || !timeUp || !lastKey) return std::nullopt;
  return DoorInfo{*node,  f[info::kCaller],    f[info::kLine], f[info::kCharset],
                  *since, f[info::kWatchedBy], *timeUp,        *lastKey};
}

std::string endedWords(std::string_view how) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kWords = {{
      {"returned", "the caller went back to the BBS"},
      {"time-up", "the caller's time ran out"},
      {"inactive", "the caller was idle too long"},
      {"hung-up", "the caller hung up"},
      {"sysop-ended", "the SysOp ended the door"},
      {"sysop-hung-up", "the SysOp hung up"},
      {"sysop-asked-hang-up", "the SysOp asked the BBS to hang up"},
      {"error-report", "an error report ended the door"},
      {"failed", "the door failed"},
      {"", ""},
  }};
  for (const auto& [word, words] : kWords)
    if (how == word) return std::string(words);
  constexpr std::string_view kSignal = "signal-";
  if (how.starts_with(kSignal) && how.size() > kSignal.size() && how.size() <= kSignal.size() + 2 &&
      how.find_first_not_of("0123456789", kSignal.size()) == std::string_view::npos)
    return "signal " + std::string(how.substr(kSignal.size())) + " ended the door";
  return visibleControls(how);
}

}  // namespace kivot::spy
