#pragma once
// What the environment tells the door's start-up besides the drop file, read in one place: the
// caller's line (KIVOT_LINE), the own node (KIVOT_NODE), the caller's charset (KIVOT_CHARSET) and
// the door's log (KIVOT_LOG), the file watch (KIVOT_WATCH) and the rules of the shared
// directories (KIVOT_FS).
// A value that is set but not valid is refused: the door says why and does not start. A new
// setting is a member here and a few lines in readStartSettings.

#include <optional>
#include <string>

#include "door/share_rules.h"
#include "files/environment.h"
#include "platform/comm/line_address.h"
#include "platform/comm/line_charset.h"

namespace kivot::door {

using files::EnvironmentLookup;
using files::processEnvironment;

struct StartSettings {
  std::optional<LineAddress> line;           // KIVOT_LINE: replaces the line of whatever drop file started the door
  std::optional<int> node;                   // KIVOT_NODE: supplies or replaces the own node, 1 to 255
  LineCharset charset = LineCharset::Cp437;  // KIVOT_CHARSET: what the caller's terminal takes
  std::string log;                           // KIVOT_LOG: a file's path, "syslog", or empty for no log
  bool watchFiles = true;                    // KIVOT_WATCH: off leaves the listing to its five-second looks
  ShareSetting share = ShareSetting::Auto;   // KIVOT_FS: the rules for the shared directories
  std::string problem;                       // the first value refused, for the SysOp; empty when none
  // Where kivotspy finds the door: KIVOT_RUN, else the default for the user (platform/spy/run_dir.h).
  std::string runDirectory;
  std::string spyGroup;  // KIVOT_SPY_GROUP: a group whose members may watch too (name or number)
};

StartSettings readStartSettings(const EnvironmentLookup& environment);

}  // namespace kivot::door
