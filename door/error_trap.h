#pragma once
// The door's one error trap, around everything after driver start-up. A missing KIVOT.CFG or
// HEADER.ANS ends the call through the normal exit path with a message; every other error is
// reported with its code and the checkpoint of the step it occurred in, and ends the program.
// (Files with a fixed fallback when absent, such as activity and label files, are asked for with
// an open-if-present form at their steps and never reach the trap.)

#include <exception>
#include <string>

namespace kivot::door {

enum class TrapAction { MissingConfig, MissingHeader, Report };

TrapAction trapAction(int errorCode, int checkpoint);

struct TrappedError {
  int code = 0;
  std::string detail;  // what failed, for the SysOp's note
};

// The error code of the exception in flight: a file error's own code, 7 for memory, 5 for any
// other failure of a text or number operation.
TrappedError trappedError(const std::exception_ptr& error);

}  // namespace kivot::door
