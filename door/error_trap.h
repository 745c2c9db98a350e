#pragma once
// The door's one error trap, around everything after driver start-up. A missing KIVOT.CFG or
// HEADER.ANS ends the call through the normal exit path with a message; every other error is
// reported with its code and the checkpoint of the step it occurred in, and ends the program.
// (Files with a fixed fallback when absent, such as activity and label files, are asked for with
// an open-if-present form at their steps and never reach the trap.)

#include "files/dos_error.h"

namespace kivot::door {

enum class TrapAction { MissingConfig, MissingHeader, Report };

TrapAction trapAction(int errorCode, int checkpoint);

// The error code of the exception in flight: the same mapping as every program's trap.
using files::TrappedError;
using files::trappedError;

}  // namespace kivot::door
