#include "door/start_settings.h"

#include <unistd.h>

#include <string_view>

#include "door/drop_file.h"
#include "platform/spy/run_dir.h"

namespace kivot::door {

namespace {

// Set and not empty: an empty value is taken as unset, as shells leave "VAR=" behind.
std::optional<std::string> valueOf(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string refused(const char* name, const std::string& value, std::string_view why) {
  return std::string(name) + "=\"" + value + "\": " + std::string(why);
}

}  // namespace

StartSettings readStartSettings(const EnvironmentLookup& environment) {
  StartSettings settings;
  auto refuse = [&](std::string why) {
    if (settings.problem.empty()) settings.problem = std::move(why);
  };
  if (auto value = valueOf(environment, "KIVOT_LINE")) {
    LineAddress line = parseLineValue("KIVOT_LINE", *value);
    if (line.kind == LineAddress::Kind::Invalid)
      refuse(line.reason);
    else
      settings.line = std::move(line);
  }
  if (auto value = valueOf(environment, "KIVOT_NODE")) {
    settings.node = ownNodeFrom(*value);
    if (!settings.node) refuse(refused("KIVOT_NODE", *value, "the node must be a number from 1 to 255"));
  }
  if (auto value = valueOf(environment, "KIVOT_CHARSET")) {
    if (auto charset = parseLineCharset(*value))
      settings.charset = *charset;
    else
      refuse(refused("KIVOT_CHARSET", *value, "the charset must be " + std::string(kLineCharsetChoices)));
  }
  settings.runDirectory = spy::runDirectory(valueOf(environment, "KIVOT_RUN").value_or(""),
                                            valueOf(environment, "XDG_RUNTIME_DIR").value_or(""), geteuid());
  settings.spyGroup = valueOf(environment, "KIVOT_SPY_GROUP").value_or("");
  if (auto value = valueOf(environment, "KIVOT_LOG")) settings.log = *value;
  if (auto value = valueOf(environment, "KIVOT_WATCH")) {
    if (*value == "on" || *value == "off")
      settings.watchFiles = *value == "on";
    else
      refuse(refused("KIVOT_WATCH", *value, "the watch must be on or off"));
  }
  if (auto value = valueOf(environment, "KIVOT_FS")) {
    if (*value == "auto")
      settings.share = ShareSetting::Auto;
    else if (*value == "local")
      settings.share = ShareSetting::Local;
    else if (*value == "network")
      settings.share = ShareSetting::Network;
    else
      refuse(refused("KIVOT_FS", *value, "the rules must be auto, local or network"));
  }
  return settings;
}

}  // namespace kivot::door
