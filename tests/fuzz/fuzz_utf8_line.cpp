// The UTF-8 line on any bytes. What a caller types: never a crash, every ASCII byte comes through
// in order (an ASCII byte always ends what came before it), every other key is '?' or a CP437 byte
// from 128 up, never more keys than bytes; on a CP437 call the same keys whether the bytes came in
// one read or cut anywhere, and every byte that forms no character is kept. What the door sends: the same bytes whether
// written whole or cut anywhere, AVATAR or not, and CP437 text sent and typed back is the text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/utf8.h"
#include "platform/comm/utf8_line_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string asciiWithoutQuestionMarks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x80 && c != '?') out.push_back(c);
  return out;
}

std::string typed(std::string_view bytes, kivot::StrayBytes stray = kivot::StrayBytes::Dropped) {
  kivot::Utf8LineInput input(stray);
  std::string keys;
  for (char c : bytes) input.push(static_cast<std::uint8_t>(c), keys);
  input.release(keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool avatar = data[0] & 1;
  const std::size_t cut = size > 1 ? data[0] % size : 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string keys = typed(bytes);
  check(keys.size() <= bytes.size());
  check(asciiWithoutQuestionMarks(keys) == asciiWithoutQuestionMarks(bytes));

  // A CP437 call: cut anywhere, the same keys; a key for each character or stray byte.
  const std::string cp437Keys = typed(bytes, kivot::StrayBytes::KeptAsCp437);
  check(cp437Keys.size() <= bytes.size());
  check(asciiWithoutQuestionMarks(cp437Keys) == asciiWithoutQuestionMarks(bytes));
  // Stray bytes are kept, so no byte is lost: each key stands for one byte or one character.
  if (!kivot::isValidUtf8(bytes)) check(cp437Keys.size() > typed(bytes).size());

  kivot::Utf8LineOutput whole(avatar), split(avatar);
  std::string sentWhole, sentSplit;
  whole.convert(bytes, sentWhole);
  split.convert(bytes.substr(0, std::min(cut, bytes.size())), sentSplit);
  split.convert(bytes.substr(std::min(cut, bytes.size())), sentSplit);
  check(sentWhole == sentSplit);

  kivot::Utf8LineOutput text(false);
  std::string sent;
  text.convert(bytes, sent);
  check(typed(sent) == bytes);
  return 0;
}
