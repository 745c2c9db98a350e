#pragma once
// kivotcfg: the full-screen editor of KIVOT.CFG. It runs on a Platform; everything the run needs
// from the environment comes through the lookup, so tests hand in their own.

#include <string>

#include "edge/program_edge.h"
#include "files/environment.h"
#include "platform/platform.h"

namespace kivot::editor {

using files::EnvironmentLookup;

using edge::kExitFailure;                  // the failure handler ended the run
inline constexpr int kExitNoTerminal = 2;  // no console to draw on: nothing was touched

struct EditorOutcome {
  int exitCode = 0;
  // After a failure: the message again for standard error (CP437), to be printed once the console
  // has been put back, since the screen it was printed on goes away with it.
  std::string failureNote;
  // After a normal end, for standard error (UTF-8): KIVOT.CFG holds a semaphore directory that is
  // not a full path.
  std::string leavingNote;
};

// The whole run, start-up to exit path, under the one failure handler: a missing KIVOT.CFG means
// defaults; any other failure prints its code and place in light red and ends the run, nothing
// saved.
EditorOutcome runEditor(Platform& platform, const EnvironmentLookup& environment);

}  // namespace kivot::editor
