// NODE<n>.RA on any bytes: split into lines whole and as two looks (whole lines, then the rest),
// and fed in parts (line by line, and with runs of text lines gathered), which must agree; every line classified and
// every header taken apart without fault. A message built from the input's printable bytes reads back line for line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/message_file.h"

using kivot::door::splitMessageLines;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> whole = splitMessageLines(bytes, false);
  std::size_t used = 0;
  std::vector<std::string> looks = splitMessageLines(bytes, true, &used);
  if (used > bytes.size()) __builtin_trap();
  for (std::string& line : splitMessageLines(std::string_view(bytes).substr(used), false)) looks.push_back(line);
  if (looks != whole) __builtin_trap();
  // Fed in parts of 7 bytes and handed on in pieces of at most 5: the same lines, joined.
  std::vector<std::string> pieces;
  bool inLine = false;
  kivot::door::MessageLineSplitter splitter(5);
  auto join = [&](const kivot::door::MessagePiece& piece) {
    if (piece.text.size() > 5 || piece.startsLine == inLine) __builtin_trap();
    if (piece.startsLine) pieces.emplace_back();
    pieces.back() += piece.text;
    inLine = !piece.endsLine;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 7) splitter.feed(std::string_view(bytes).substr(at, 7), join);
  splitter.finish(join);
  if (inLine) __builtin_trap();
  if (pieces != whole) __builtin_trap();
  // Runs of text lines gathered into one piece: again the same lines.
  kivot::door::MessageLineSplitter runs(5, kivot::door::TextRuns::Gathered);
  auto split = [&](const kivot::door::MessagePiece& piece) {
    if (piece.textLines.empty()) return join(piece);
    if (!piece.startsLine || !piece.endsLine || !piece.text.ends_with("\r\n")) __builtin_trap();
    for (const std::string& line : splitMessageLines(piece.text, true)) {
      for (char c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
      pieces.push_back(line);
    }
  };
  pieces.clear();
  for (std::size_t at = 0; at < bytes.size(); at += 7) runs.feed(std::string_view(bytes).substr(at, 7), split);
  runs.finish(split);
  if (pieces != whole) __builtin_trap();
  for (const std::string& line : whole) {
    auto shown = kivot::door::headerText(line);
    if (shown && kivot::door::kindOf(line) != kivot::door::MessageLineKind::Header) __builtin_trap();
  }

  std::vector<std::string> body(1);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b == '\n' && body.size() < 21) body.emplace_back();
    if ((b >= 32 && b <= 126) || b >= 128) body.back() += c;
  }
  std::vector<std::string> back = splitMessageLines(kivot::door::encodeMessage(bytes.substr(0, 35), 7, body), true);
  if (back.size() != body.size() + 2 || std::vector<std::string>(back.begin() + 1, back.end() - 1) != body)
    __builtin_trap();
  if (kivot::door::kindOf(back.front()) != kivot::door::MessageLineKind::Header) __builtin_trap();
  if (kivot::door::kindOf(back.back()) != kivot::door::MessageLineKind::Stop) __builtin_trap();
  return 0;
}
