#include "door/error_trap.h"

#include <array>
#include <new>
#include <stdexcept>

#include "door/checkpoints.h"
#include "files/dos_error.h"

namespace kivot::door {

namespace {

struct TrapRule {
  int errorCode;
  int checkpoint;
  TrapAction action;
};

constexpr std::array<TrapRule, 2> kRules = {{
    {files::err::kFileNotFound, checkpoint::kConfig, TrapAction::MissingConfig},
    {files::err::kFileNotFound, checkpoint::kListing, TrapAction::MissingHeader},
}};

}  // namespace

TrapAction trapAction(int errorCode, int cp) {
  for (const TrapRule& rule : kRules)
    if (rule.errorCode == errorCode && rule.checkpoint == cp) return rule.action;
  return TrapAction::Report;
}

TrappedError trappedError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const files::DosError& e) {
    return {e.code(), e.what()};
  } catch (const std::bad_alloc&) {
    return {files::err::kOutOfMemory, "out of memory"};
  } catch (const std::exception& e) {
    return {files::err::kInvalidArgument, e.what()};
  }
}

}  // namespace kivot::door
