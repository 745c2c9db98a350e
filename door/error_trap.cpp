#include "door/error_trap.h"

#include <array>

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

}  // namespace kivot::door
