// Line, field and byte input over any bytes: the first byte picks how the rest is read, so the
// three kinds of input meet in every order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/dos_error.h"
#include "files/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t plan = data[0];
  kivot::files::TextReader reader =
      kivot::files::TextReader::fromBytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    for (int step = 0; step < 64 && !reader.atEnd(); ++step) {
      switch ((plan >> (2 * (step % 4))) & 3) {
        case 0:
          reader.readLine();
          break;
        case 1:
          reader.readField();
          break;
        case 2:
          reader.readBytes(static_cast<std::size_t>(step % 7));
          break;
        default:
          reader.readField();
          reader.readLine();
      }
    }
  } catch (const kivot::files::DosError& e) {
    if (e.code() != kivot::files::err::kPastEnd) __builtin_trap();
  }
  return 0;
}
