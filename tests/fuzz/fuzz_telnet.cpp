// The telnet decoder on arbitrary input: decoded whole and in chunks chosen by the input itself,
// the two must agree, and every answer must be a well-formed three-byte negotiation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/comm/telnet_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  kivot::TelnetDecoder whole;
  std::string wholeData, wholeReplies;
  whole.decode(input, wholeData, wholeReplies);

  kivot::TelnetDecoder chunked;
  std::string chunkData, chunkReplies;
  for (std::size_t i = 0; i < input.size();) {
    std::size_t len = 1 + static_cast<std::uint8_t>(input[i]) % 7;
    chunked.decode(input.substr(i, len), chunkData, chunkReplies);
    i += len;
  }

  if (wholeData != chunkData || wholeReplies != chunkReplies) std::abort();
  if (wholeData.size() > input.size() || wholeReplies.size() % 3 != 0) std::abort();
  for (std::size_t i = 0; i < wholeReplies.size(); i += 3) {
    auto iac = static_cast<std::uint8_t>(wholeReplies[i]);
    auto verb = static_cast<std::uint8_t>(wholeReplies[i + 1]);
    if (iac != kivot::telnet::kIac || verb < kivot::telnet::kWill) std::abort();
  }
  return 0;
}
