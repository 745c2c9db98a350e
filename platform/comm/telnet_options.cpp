#include "platform/comm/telnet_options.h"

namespace kivot {

using namespace telnet;

namespace {

using S = OptionState;
using Send = TelnetOptions::Send;
using Step = TelnetOptions::Step;

// What a WILL / DO (enable) or WONT / DONT (disable) from the client does, by the option's state
// and queue: [enable][state][queue OPPOSITE]. An enable in state NO is the one case that depends on
// whether we agree; the table holds the agreeing step.
constexpr Step kOnReceipt[2][4][2] = {
    {
        // WONT / DONT
        {{S::No, false, Send::Nothing}, {S::No, false, Send::Nothing}},   // NO: nothing to do
        {{S::No, false, Send::No}, {S::No, false, Send::No}},             // YES: agree to stop
        {{S::No, false, Send::Nothing}, {S::WantYes, false, Send::Yes}},  // WANTNO: our stop done
        {{S::No, false, Send::Nothing}, {S::No, false, Send::Nothing}},   // WANTYES: refused
    },
    {
        // WILL / DO
        {{S::Yes, false, Send::Yes}, {S::Yes, false, Send::Yes}},          // NO: a request
        {{S::Yes, false, Send::Nothing}, {S::Yes, false, Send::Nothing}},  // YES: in force already
        {{S::No, false, Send::Nothing}, {S::Yes, false, Send::Nothing}},   // WANTNO: a wrong answer
        {{S::Yes, false, Send::Nothing}, {S::WantNo, false, Send::No}},    // WANTYES: agreed
    },
};

// Our own request to enable or disable: [enable][state][queue OPPOSITE].
constexpr Step kOnRequest[2][4][2] = {
    {
        // disable
        {{S::No, false, Send::Nothing}, {S::No, false, Send::Nothing}},
        {{S::WantNo, false, Send::No}, {S::WantNo, false, Send::No}},
        {{S::WantNo, false, Send::Nothing}, {S::WantNo, false, Send::Nothing}},
        {{S::WantYes, true, Send::Nothing}, {S::WantYes, true, Send::Nothing}},
    },
    {
        // enable
        {{S::WantYes, false, Send::Yes}, {S::WantYes, false, Send::Yes}},
        {{S::Yes, false, Send::Nothing}, {S::Yes, false, Send::Nothing}},
        {{S::WantNo, true, Send::Nothing}, {S::WantNo, true, Send::Nothing}},
        {{S::WantYes, false, Send::Nothing}, {S::WantYes, false, Send::Nothing}},
    },
};

}  // namespace

TelnetOptions::TelnetOptions(std::bitset<256> oursAllowed, std::bitset<256> theirsAllowed)
    : oursAllowed_(oursAllowed), theirsAllowed_(theirsAllowed) {}

void TelnetOptions::receive(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  const OptionSide side = verb == kDo || verb == kDont ? OptionSide::Ours : OptionSide::Theirs;
  const bool enable = verb == kWill || verb == kDo;
  const Option& o = of(side, option);
  Step step = kOnReceipt[enable][static_cast<int>(o.state)][o.opposite];
  const bool allowed = (side == OptionSide::Ours ? oursAllowed_ : theirsAllowed_)[option];
  if (enable && o.state == OptionState::No && !allowed) step = {OptionState::No, false, Send::No};
  apply(side, option, step, replies);
}

void TelnetOptions::ask(OptionSide side, std::uint8_t option, bool enable, std::string& replies) {
  const Option& o = of(side, option);
  apply(side, option, kOnRequest[enable][static_cast<int>(o.state)][o.opposite], replies);
}

void TelnetOptions::apply(OptionSide side, std::uint8_t option, const Step& step, std::string& replies) {
  Option& o = of(side, option);
  o.state = step.to;
  o.opposite = step.opposite;
  if (step.send == Send::Nothing) return;
  const bool ours = side == OptionSide::Ours;
  const std::uint8_t verb = step.send == Send::Yes ? (ours ? kWill : kDo) : (ours ? kWont : kDont);
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

}  // namespace kivot
