// The telnet decoder on arbitrary input, after its own offers: decoded whole and in chunks chosen
// by the input itself, the two must agree, and every answer must be a well-formed three-byte
// negotiation or the answer to "are you there". Then the input drives two negotiators that talk to
// each other (requests on either side, either side agreeing or not): their exchange must always
// come to rest, and then both must see each option in the same state.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/comm/telnet_decoder.h"

namespace {

using kivot::OptionSide;
using kivot::OptionState;
using kivot::TelnetOptions;
namespace telnet = kivot::telnet;

void checkReplies(std::string_view replies) {
  const std::string_view ayt = kivot::TelnetDecoder::kAreYouThereAnswer;
  for (std::size_t i = 0; i < replies.size();) {
    if (replies.substr(i, ayt.size()) == ayt) {
      i += ayt.size();
      continue;
    }
    if (i + 3 > replies.size()) std::abort();
    auto iac = static_cast<std::uint8_t>(replies[i]);
    auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    if (iac != telnet::kIac || verb < telnet::kWill) std::abort();
    i += 3;
  }
}

void decoderAgreesWholeAndChunked(std::string_view input) {
  kivot::TelnetDecoder whole;
  std::string wholeData, wholeReplies, offers;
  whole.offerSession(offers);
  whole.decode(input, wholeData, wholeReplies);

  kivot::TelnetDecoder chunked;
  std::string chunkData, chunkReplies, again;
  chunked.offerSession(again);
  for (std::size_t i = 0; i < input.size();) {
    std::size_t len = 1 + static_cast<std::uint8_t>(input[i]) % 7;
    chunked.decode(input.substr(i, len), chunkData, chunkReplies);
    i += len;
  }

  if (offers != again || wholeData != chunkData || wholeReplies != chunkReplies) std::abort();
  if (wholeData.size() > input.size()) std::abort();
  checkReplies(offers);
  checkReplies(wholeReplies);
}

// Delivers what one side sent to the other, three bytes at a time, and returns the answers.
std::string deliver(TelnetOptions& to, const std::string& sent) {
  std::string answers;
  for (std::size_t i = 0; i + 2 < sent.size(); i += 3)
    to.receive(static_cast<std::uint8_t>(sent[i + 1]), static_cast<std::uint8_t>(sent[i + 2]), answers);
  return answers;
}

// The first input byte chooses which of four options each side agrees to; each further byte is a
// request: by which negotiator (bit 7), to enable or disable (bit 6), on which side (bit 5), of
// which option (bits 0-1), and whether what is on the wire is delivered after it (bit 4).
void negotiationComesToRest(std::string_view input) {
  if (input.empty()) return;
  const auto policy = static_cast<std::uint8_t>(input[0]);
  std::bitset<256> aOurs, aTheirs, bOurs, bTheirs;
  for (std::uint8_t o = 0; o < 4; ++o) {
    if (policy & (1u << o)) aOurs.set(o), bTheirs.set(o);
    if (policy & (1u << (o + 4))) aTheirs.set(o);
    if (policy & (1u << ((o + 2) % 8))) bOurs.set(o);
  }
  TelnetOptions a(aOurs, aTheirs), b(bOurs, bTheirs);
  std::string toB, toA;
  for (char ch : input.substr(1)) {
    const auto c = static_cast<std::uint8_t>(ch);
    const OptionSide side = (c & 0x20) ? OptionSide::Ours : OptionSide::Theirs;
    std::uint8_t option = c & 3;
    if (c & 0x80) {
      b.ask(side, option, (c & 0x40) != 0, toA);
    } else {
      a.ask(side, option, (c & 0x40) != 0, toB);
    }
    // Some requests cross on the wire: deliver only now and then.
    if ((c & 0x10) == 0) continue;
    std::string fromB = deliver(b, toB), fromA = deliver(a, toA);
    toB = fromA;
    toA = fromB;
  }
  // Whatever is still under way must settle within a few rounds: no loop.
  for (int round = 0; !toA.empty() || !toB.empty(); ++round) {
    if (round > 16) std::abort();
    std::string fromB = deliver(b, toB), fromA = deliver(a, toA);
    toB = fromA;
    toA = fromB;
  }
  for (std::uint8_t o = 0; o < 4; ++o) {
    for (OptionSide side : {OptionSide::Ours, OptionSide::Theirs}) {
      const OptionSide mirror = side == OptionSide::Ours ? OptionSide::Theirs : OptionSide::Ours;
      OptionState sa = a.state(side, o), sb = b.state(mirror, o);
      if (sa == OptionState::WantNo || sa == OptionState::WantYes || sb == OptionState::WantNo ||
          sb == OptionState::WantYes || sa != sb)
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  decoderAgreesWholeAndChunked(input);
  negotiationComesToRest(input);
  return 0;
}
