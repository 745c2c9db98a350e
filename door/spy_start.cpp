#include "door/spy_start.h"

#include "driver/driver.h"

namespace kivot::door {

namespace {

std::string lineKindOf(const LineAddress& line) {
  switch (line.kind) {
    case LineAddress::Kind::None:
      return "local";
    case LineAddress::Kind::Device:
      return line.path;
    case LineAddress::Kind::Handle:
      return "handle";
    case LineAddress::Kind::Telnet:
      return "telnet";
    case LineAddress::Kind::Stdio:
      return "stdio";
    case LineAddress::Kind::Tcp:
      return "tcp";
    case LineAddress::Kind::Invalid:
      break;
  }
  return "?";
}

std::string charsetName(LineCharset charset) {
  switch (charset) {
    case LineCharset::Cp437:
      return "cp437";
    case LineCharset::Utf8:
      return "utf-8";
    case LineCharset::Auto:
      return "auto";
  }
  return "?";
}

}  // namespace

std::optional<SpyStart> spyStartOf(const DoorStart& start) {
  std::optional<int> node =
      start.settings.node ? start.settings.node : ownNodeFrom(start.dropFile.values.ownNodeNumber);
  if (!node) return std::nullopt;
  SpyStart spy;
  spy.settings = {start.settings.runDirectory, start.settings.spyGroup};
  spy.info.node = *node;
  spy.info.caller = start.dropFile.values.userName;
  Driver::capitaliseName(spy.info.caller);
  spy.info.line = lineKindOf(start.caller.line);
  spy.info.charset = charsetName(start.settings.charset);
  return spy;
}

}  // namespace kivot::door
