#include "platform/keyboard/key_decoder.h"

#include <algorithm>
#include <array>

#include "formats/cp437.h"
#include "formats/utf8.h"

namespace kivot {

namespace {

constexpr char kEsc = '\x1b';

// The scan code of the US-keyboard key that types each ASCII character; a control character takes
// the key it is typed with (Ctrl-A: the A key), Backspace, Tab, Enter and Esc their own keys.
constexpr std::array<std::uint8_t, 128> makeScanTable() {
  std::array<std::uint8_t, 128> t{};
  auto row = [&t](std::string_view plain, std::string_view shifted, std::uint8_t first) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      t[static_cast<std::uint8_t>(plain[i])] = static_cast<std::uint8_t>(first + i);
      t[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 2);
  row("qwertyuiop[]", "QWERTYUIOP{}", 16);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 43);
  t[' '] = 57;
  for (int c = 0; c < 32; ++c) t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>(c + 64)];
  t[8] = 14;
  t[9] = 15;
  t[13] = 28;
  t[27] = 1;
  t[127] = 14;
  return t;
}
constexpr std::array<std::uint8_t, 128> kScanOfAscii = makeScanTable();
constexpr BiosKey kAltO{0, kScanOfAscii['O'], true};

// How a sequence names its key: by its final letter (CSI or SS3, parameters ignored), by its
// number before "~" (VT220 editing and function keys; rxvt ends modified ones with $ ^ @), or by
// the letter after "ESC [ [" (Linux console F1-F5).
enum class Form { Letter, Number, LinuxF };

struct SequenceKey {
  Form form;
  int code;
  std::uint8_t scan;
};

constexpr SequenceKey kSequences[] = {
    {Form::Letter, 'A', scan::kUp},
    {Form::Letter, 'B', scan::kDown},
    {Form::Letter, 'C', scan::kRight},
    {Form::Letter, 'D', scan::kLeft},
    {Form::Letter, 'H', scan::kHome},
    {Form::Letter, 'F', scan::kEnd},
    {Form::Letter, 'P', scan::kF1},
    {Form::Letter, 'Q', scan::kF1 + 1},
    {Form::Letter, 'R', scan::kF1 + 2},
    {Form::Letter, 'S', scan::kF1 + 3},
    {Form::Letter, 'Z', 15},  // Shift-Tab
    {Form::Number, 1, scan::kHome},
    {Form::Number, 2, scan::kIns},
    {Form::Number, 3, scan::kDel},
    {Form::Number, 4, scan::kEnd},
    {Form::Number, 5, scan::kPgUp},
    {Form::Number, 6, scan::kPgDn},
    {Form::Number, 7, scan::kHome},
    {Form::Number, 8, scan::kEnd},
    {Form::Number, 11, scan::kF1},
    {Form::Number, 12, scan::kF1 + 1},
    {Form::Number, 13, scan::kF1 + 2},
    {Form::Number, 14, scan::kF1 + 3},
    {Form::Number, 15, scan::kF1 + 4},
    {Form::Number, 17, scan::kF1 + 5},
    {Form::Number, 18, scan::kF1 + 6},
    {Form::Number, 19, scan::kF1 + 7},
    {Form::Number, 20, scan::kF1 + 8},
    {Form::Number, 21, scan::kF10},
    {Form::LinuxF, 'A', scan::kF1},
    {Form::LinuxF, 'B', scan::kF1 + 1},
    {Form::LinuxF, 'C', scan::kF1 + 2},
    {Form::LinuxF, 'D', scan::kF1 + 3},
    {Form::LinuxF, 'E', scan::kF1 + 4},
};

std::optional<std::uint8_t> sequenceScan(Form form, int code) {
  for (const auto& s : kSequences)
    if (s.form == form && s.code == code) return s.scan;
  return std::nullopt;
}

// One decoding step at the head of the pending bytes.
struct Step {
  enum Kind { Key, Drop, NeedMore } kind;
  std::size_t length = 0;
  BiosKey key{};
};

Step keyStep(BiosKey key, std::size_t length) { return {Step::Key, length, key}; }
Step dropStep(std::size_t length) { return {Step::Drop, length, {}}; }
constexpr Step kNeedMore{Step::NeedMore, 0, {}};

auto byteAt(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }
bool isFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

BiosKey plainKey(std::uint8_t c) {
  if (c == 127 || c == 8) return {8, 14, false};  // Backspace sends DEL or Ctrl-H
  return {c, kScanOfAscii[c], false};
}

std::optional<std::uint8_t> altScan(std::uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kScanOfAscii[c];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return scan::kAltMinus;
  if (c == '=') return scan::kAltEquals;
  return std::nullopt;
}

BiosKey extendedKey(std::uint8_t scanCode) { return {0, scanCode, false}; }

Step keyOrDrop(std::optional<std::uint8_t> scanCode, std::size_t length) {
  return scanCode ? keyStep(extendedKey(*scanCode), length) : dropStep(length);
}

// The first parameter of a sequence ("5" of "5;3~"), 0 when there is none.
int leadingNumber(std::string_view params) {
  int number = 0;
  for (std::size_t k = 0; k < params.size() && params[k] >= '0' && params[k] <= '9' && number < 1000; ++k)
    number = number * 10 + (params[k] - '0');
  return number;
}

// ESC [ ...: a control sequence; keys are those of the table, anything else is dropped whole.
Step decodeCsi(std::string_view b) {
  if (b.size() < 3) return kNeedMore;
  if (b[2] == '[') {
    if (b.size() < 4) return kNeedMore;
    return keyOrDrop(sequenceScan(Form::LinuxF, b[3]), isFinal(byteAt(b, 3)) ? 4 : 3);
  }
  std::size_t i = 2;
  while (i < b.size() && i < KeyDecoder::kMaxPending && byteAt(b, i) >= 0x30 && byteAt(b, i) <= 0x3F) ++i;
  std::size_t paramsEnd = i;
  // rxvt ends a shifted editing key with "$", which is an intermediate byte elsewhere.
  if (i < b.size() && b[i] == '$')
    return keyOrDrop(sequenceScan(Form::Number, leadingNumber(b.substr(2, i - 2))), i + 1);
  while (i < b.size() && i < KeyDecoder::kMaxPending && byteAt(b, i) >= 0x20 && byteAt(b, i) <= 0x2F) ++i;
  if (i >= KeyDecoder::kMaxPending) return dropStep(i);
  if (i == b.size()) return kNeedMore;
  std::uint8_t final = byteAt(b, i);
  if (!isFinal(final)) return dropStep(i);  // broken off: the byte starts afresh
  std::size_t length = i + 1;
  std::string_view params = b.substr(2, paramsEnd - 2);
  if (paramsEnd != i || (!params.empty() && params[0] >= 0x3C)) return dropStep(length);  // not a key
  bool numbered = final == '~' || final == '^' || final == '@';
  return keyOrDrop(numbered ? sequenceScan(Form::Number, leadingNumber(params)) : sequenceScan(Form::Letter, final),
                   length);
}

// ESC O ...: SS3 with the key's letter (old xterm puts a modifier digit between), or else Alt-O.
Step decodeSs3(std::string_view b) {
  std::size_t i = 2;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9' && i < 4) ++i;
  if (i == b.size()) return kNeedMore;
  if (auto s = sequenceScan(Form::Letter, b[i])) return keyStep(extendedKey(*s), i + 1);
  return keyStep(kAltO, 2);
}

Step decodeEsc(std::string_view b) {
  if (b.size() < 2) return kNeedMore;
  auto c = byteAt(b, 1);
  if (c == '[') return decodeCsi(b);
  if (c == 'O') return decodeSs3(b);
  if (c == kEsc) {
    // ESC before a whole sequence is Alt with that key (rxvt, xterm's metaSendsEscape): the Alt
    // is ignored. Otherwise the first ESC is a key of its own.
    if (b.size() < 3) return kNeedMore;
    if (b[2] == '[' || b[2] == 'O') {
      Step inner = b[2] == '[' ? decodeCsi(b.substr(1)) : decodeSs3(b.substr(1));
      if (inner.kind == Step::NeedMore) return kNeedMore;
      if (inner.kind == Step::Key && !inner.key.alt) return keyStep(inner.key, inner.length + 1);
    }
    return keyStep(plainKey(27), 1);
  }
  if (auto s = altScan(c)) return keyStep({0, *s, true}, 2);
  return keyStep(plainKey(27), 1);
}

// A UTF-8 character: its CP437 byte where the code page has one; malformed bytes are dropped.
Step decodeUtf8(std::string_view b) {
  const Utf8Step step = decodeUtf8Step(b);
  switch (step.kind) {
    case Utf8Step::Kind::Incomplete:
      return kNeedMore;
    case Utf8Step::Kind::Invalid:
      return dropStep(step.length);
    case Utf8Step::Kind::Char:
      break;
  }
  int byte = unicodeToCp437(step.codePoint);
  if (byte < 0x80) return dropStep(step.length);  // no CP437 form (ASCII never comes as several bytes)
  return keyStep({static_cast<std::uint8_t>(byte), 0, false}, step.length);
}

Step decode(std::string_view b) {
  auto c = byteAt(b, 0);
  if (c == kEsc) return decodeEsc(b);
  if (c < 0x80) return keyStep(plainKey(c), 1);
  return decodeUtf8(b);
}

}  // namespace

void KeyDecoder::decodeReady() {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    Step step = decode(std::string_view(pending_).substr(pos));
    if (step.kind == Step::NeedMore) break;
    if (step.kind == Step::Key) ready_.push_back(step.key);
    pos += step.length;
  }
  pending_.erase(0, pos);
}

void KeyDecoder::settle(std::int64_t nowMs) {
  decodeReady();
  // The head waited out the gap: decide it with what is there.
  while (!pending_.empty() && nowMs - lastInputMs_ >= kEscGapMs) {
    if (pending_ == "\x1bO") {
      ready_.push_back(kAltO);
      pending_.clear();
    } else {
      if (pending_[0] == kEsc) ready_.push_back(plainKey(27));  // a lone ESC
      pending_.erase(0, 1);                                     // or the start of a character that never ended
    }
    decodeReady();
  }
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  settle(nowMs);
  pending_.append(bytes);
  lastInputMs_ = nowMs;
  decodeReady();
}

std::optional<BiosKey> KeyDecoder::next(std::int64_t nowMs) {
  settle(nowMs);
  if (ready_.empty()) return std::nullopt;
  BiosKey k = ready_.front();
  ready_.pop_front();
  return k;
}

int KeyDecoder::msUntilDecision(std::int64_t nowMs) const {
  if (!ready_.empty()) return 0;
  if (pending_.empty()) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(lastInputMs_ + kEscGapMs - nowMs, 0, kEscGapMs));
}

}  // namespace kivot
