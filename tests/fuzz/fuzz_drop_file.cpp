// The drop-file readers on any bytes: the first byte chooses the format (its value mod 8, in the
// order of the types), the rest is the file.
// Every input is either read or refused with a message naming the file; nothing else happens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/drop_file.h"
#include "files/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kPaths[] = {"C:\\RA\\DORINFO1.DEF", "C:\\BBS\\DOOR.SYS",     "C:\\BBS\\INFO.BBS",
                                       "C:\\WC\\CALLINFO.BBS", "C:\\SF\\SFDOORS.DAT",   "C:\\WWIV\\CHAIN.TXT",
                                       "C:\\PCB\\PCBOARD.SYS", "/SBBS/NODE1/DOOR32.SYS"};
  int type = data[0] % 8 + 1;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto reader = kivot::files::TextReader::fromBytes(bytes, kPaths[type - 1]);
  auto result = kivot::door::readDropFileFrom(reader, type, kPaths[type - 1]);
  using Status = kivot::door::DropFileResult::Status;
  if (result.status == Status::Unreadable && result.problem.find(kPaths[type - 1]) != 0) __builtin_trap();
  if (result.status == Status::Read) {
    if (type == 7 && (result.values.userName.size() > 25 || result.values.comPortText.size() != 1)) __builtin_trap();
    auto node = kivot::door::ownNodeFrom(result.values.ownNodeNumber);
    if (node && (*node < 1 || *node > 255)) __builtin_trap();
    // Only DOOR32.SYS names a line, always: a handle of 0 or more, standard input and output for
    // "local", or why not, naming the file; its port only says that there is a line.
    using Kind = kivot::LineAddress::Kind;
    if (result.line.has_value() != (type == 8)) __builtin_trap();
    if (result.line && result.line->kind == Kind::Invalid && result.line->reason.find(kPaths[type - 1]) != 0)
      __builtin_trap();
    if (result.line && result.line->kind != Kind::Invalid &&
        ((result.line->kind != Kind::Handle && result.line->kind != Kind::Telnet && result.line->kind != Kind::Stdio) ||
         result.line->inFd < 0))
      __builtin_trap();
    if (type == 8 && result.values.comPortText != "1") __builtin_trap();
    for (char c : result.values.comPortText)
      if ((type == 1 || type == 2 || type == 4) && (c < '0' || c > '9')) __builtin_trap();
  }
  return 0;
}
