// kivot: the who's-online door. The BBS starts it with the path of the caller's drop file.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "door/door.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  using namespace kivot;
  const char* charsetSetting = std::getenv("KIVOT_CHARSET");
  const std::optional<LineCharset> charset = parseLineCharset(charsetSetting ? charsetSetting : "");
  if (!charset) {
    std::fprintf(stderr, "kivot: KIVOT_CHARSET=%s is not a charset the door knows; use %.*s\n", charsetSetting,
                 static_cast<int>(kLineCharsetChoices.size()), kLineCharsetChoices.data());
    return door::kExitFailure;
  }
  try {
    door::DoorStart start = door::doorStartFromPath(door::dropFilePathFromArgs(argc, argv));
    // A door that only says why it cannot run ends at once, and the local screen would go with it:
    // headless, the message goes to standard error and stays on the SysOp's terminal.
    HostPlatform host(door::callerPortOf(start), door::runsCall(start), door::lineTextOf(start, *charset));
    door::DoorOptions options;
    options.multitaskerCode = door::detectedMultitasker();
    door::runDoor(host.platform(), start, options);
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivot: %s\n", e.what());
    return door::kExitFailure;
  }
}
