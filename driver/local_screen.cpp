#include "driver/local_screen.h"

#include <algorithm>
#include <cstring>

#include "formats/avatar.h"
#include "formats/byte_scan.h"
#include "formats/colour.h"

namespace kivot {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kMusicEnd = 14;

constexpr std::uint8_t kBlink = 0x80, kBright = 0x08;

}  // namespace

struct LocalScreen::Tables {
  // Control characters with an action of their own in the text state; every other byte, 0 and 7
  // included, is written as a character.
  struct Control {
    std::uint8_t code;
    ByteAction run;
  };
  static constexpr std::array<Control, 8> kControlList = {{
      {8, &LocalScreen::backspace},
      {9, &LocalScreen::tab},
      {10, &LocalScreen::lineFeedChar},
      {12, &LocalScreen::formFeed},
      {13, &LocalScreen::carriageReturn},
      {avatar::kLead, &LocalScreen::avatarCommandStart},
      {avatar::kRepeat, &LocalScreen::avatarRepeatStart},
      {kEsc, &LocalScreen::escapeChar},
  }};
  static constexpr std::array<ByteAction, 32> kControls = [] {
    std::array<ByteAction, 32> t{};
    for (const Control& c : kControlList) t[c.code] = c.run;
    return t;
  }();
  static constexpr std::uint32_t kControlMask = [] {
    std::uint32_t mask = 0;
    for (const Control& c : kControlList) mask |= std::uint32_t{1} << c.code;
    return mask;
  }();

  // Inside an ANSI control sequence, by byte. A byte without an entry abandons the sequence and
  // is handled as an ordinary character.
  struct AnsiEntry {
    ByteAction run;
    bool endsSequence;
  };
  static constexpr std::array<AnsiEntry, 128> kAnsi = [] {
    std::array<AnsiEntry, 128> t{};
    for (char d = '0'; d <= '9'; ++d) t[static_cast<std::size_t>(d)] = {&LocalScreen::ansiDigit, false};
    t[';'] = {&LocalScreen::ansiSeparator, false};
    t['M'] = {&LocalScreen::ansiMusic, false};
    t['H'] = t['f'] = {&LocalScreen::ansiCursorPosition, true};
    t['A'] = {&LocalScreen::ansiCursorUp, true};
    t['B'] = {&LocalScreen::ansiCursorDown, true};
    t['C'] = {&LocalScreen::ansiCursorForward, true};
    t['D'] = {&LocalScreen::ansiCursorBack, true};
    t['s'] = {&LocalScreen::ansiSaveCursor, true};
    t['u'] = {&LocalScreen::ansiRestoreCursor, true};
    t['J'] = {&LocalScreen::ansiClear, true};
    t['K'] = {&LocalScreen::ansiEraseLine, true};
    t['m'] = {&LocalScreen::ansiAttributes, true};
    t['n'] = {&LocalScreen::ansiIgnore, true};
    return t;
  }();

  // AVATAR commands after character 22, by command byte: how many parameter bytes follow (from
  // the table every user of AVATAR shares, formats/avatar.h), whether the command switches insert
  // mode off, and what it does (at once, or when its bytes are in).
  // A byte without an entry drops the AVATAR sequence and is handled as an ordinary character.
  struct AvatarEntry {
    int params;
    bool insertOff;
    Action run;
  };
  static constexpr std::array<AvatarEntry, 26> kAvatar = [] {
    std::array<AvatarEntry, 26> t{};
    auto set = [&t](std::uint8_t command, bool insertOff, Action run) {
      t[command] = {avatar::parameterCount(command), insertOff, run};
    };
    set(1, true, &LocalScreen::avtSetAttribute);
    set(2, true, &LocalScreen::avtBlink);
    set(3, true, &LocalScreen::avtUp);
    set(4, true, &LocalScreen::avtDown);
    set(5, true, &LocalScreen::avtLeft);
    set(6, true, &LocalScreen::avtRight);
    set(7, true, &LocalScreen::avtClearToEndOfLine);
    set(8, true, &LocalScreen::avtMoveCursor);
    set(9, false, &LocalScreen::avtInsertOn);
    set(10, true, &LocalScreen::avtScrollUp);
    set(11, true, &LocalScreen::avtScrollDown);
    set(12, true, &LocalScreen::avtClearArea);
    set(13, true, &LocalScreen::avtFillArea);
    set(14, true, &LocalScreen::avtDeleteChar);
    set(avatar::kRepeatPattern, false, &LocalScreen::avtPatternLength);
    return t;
  }();

  // What each number of ESC [ ... m does to the attribute: the bits kept, then the bits set.
  // Numbers without an entry, and 7 (reverse, a swap), are not in the table.
  struct AttributeNumber {
    std::uint8_t keep;
    std::uint8_t set;
    bool colour;  // ignored on a monochrome display
  };
  static constexpr std::array<AttributeNumber, 48> kAttributeNumbers = [] {
    std::array<AttributeNumber, 48> t{};
    for (auto& e : t) e = {0xFF, 0, false};
    t[0] = {0x00, 0x07, false};
    t[1] = {0xFF, kBright, false};
    t[5] = {0xFF, kBlink, false};
    for (int i = 0; i < 8; ++i) {
      const auto pc = static_cast<std::uint8_t>(pcColourIndex(i));
      t[static_cast<std::size_t>(30 + i)] = {0xF8, pc, true};
      t[static_cast<std::size_t>(40 + i)] = {0x8F, static_cast<std::uint8_t>(pc << 4), true};
    }
    return t;
  }();

  static bool isControl(std::uint8_t c) { return c < 32 && ((kControlMask >> c) & 1) != 0; }
};

LocalScreen::LocalScreen(TextScreen& screen) : screen_(screen) { initialise(true, false, kBottom); }

void LocalScreen::initialise(bool avatar, bool monochrome, int defaultScrollCount) {
  avatar_ = avatar;
  monochrome_ = monochrome;
  defaultScrollCount_ = defaultScrollCount;
  attr_ = 7;
  insert_ = false;
  parse_ = Parse::Text;
  params_.fill(0);
  paramCount_ = 0;
  pending_ = 0;
  pendingHasDigit_ = false;
  avatarNeed_ = 0;
  avatarHave_ = 0;
  avatarComplete_ = nullptr;
  repeatPattern_.clear();
  savedRow_ = kTop;
  savedCol_ = kLeft;
  place(kTop, kLeft);
}

void LocalScreen::showText(std::string_view text) {
  interpret(text);
  syncHardwareCursor();
}

void LocalScreen::showTextLines(TextLines lines) {
  const std::string_view text = lines.bytes();
  interpret(text, text.data() + text.size());
  syncHardwareCursor();
}

void LocalScreen::setCursor(int row, int col) {
  place(row, col);
  syncHardwareCursor();
}

void LocalScreen::clearWindow() {
  screen_.scrollUp(kTop, kLeft, kBottom, kRight, 0, attr_);
  place(kTop, kLeft);
}

// Runs of ordinary characters and of ANSI parameters take short paths of their own; every
// other byte goes through the state tables. Whenever the cursor stands on the bottom row, the
// lines that will scroll out of sight are passed over; a stretch looked through is not looked
// through again, so the text is read once whatever the number of its lines.
void LocalScreen::interpret(std::string_view text, const char* plainEnd) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* lookFrom = p;  // behind the stretch that the last look went through
  bool mayLook = true;
  while (p != end) {
    if (mayLook && p >= lookFrom && row_ == kBottom && parse_ == Parse::Text && !insert_) {
      const char* stretchEnd = nullptr;
      p = passScrolledOutLines(p, end, plainEnd, stretchEnd);
      mayLook = stretchEnd != end;
      if (mayLook) lookFrom = stretchEnd + 1;
    }
    if (parse_ == Parse::Text) {
      if (!insert_) p = writePlainRun(p, end);
      if (p != end && *p == kEsc && p + 1 != end && p[1] == '[') {  // what ESC, then "[", would do
        startAnsiSequence();
        p += 2;
      }
    }
    if (parse_ == Parse::Ansi) {
      p = readAnsiParams(p, end);
    } else if (parse_ == Parse::AvatarParams) {
      p = collectAvatarBytes(p, end);
      continue;
    }
    if (p != end) feed(static_cast<std::uint8_t>(*p++));
  }
}

namespace {

// Whether any of the eight bytes at p lies below 32, and so may be a control character.
bool anyBelow32(const char* p) { return byte_scan::below(byte_scan::load(p), 32) != 0; }

// Eight characters in `attr` into the eight cells at `cells`.
void storeEight(std::uint8_t* cells, const char* p, std::uint8_t attr) {
  std::array<std::uint8_t, 16> out;
  for (std::size_t k = 0; k < 8; ++k) {
    out[2 * k] = static_cast<std::uint8_t>(p[k]);
    out[2 * k + 1] = attr;
  }
  std::memcpy(cells, out.data(), out.size());
}

}  // namespace

// Ordinary characters up to the first control character, a row's part at a time, eight at a
// time where none of them can be one. Kept in locals because stores into the page could
// otherwise alias the members.
const char* LocalScreen::writePlainRun(const char* p, const char* end) {
  const std::uint8_t attr = attr_;
  while (p != end) {
    const char* const rowEnd = p + std::min<std::ptrdiff_t>(kRight - col_ + 1, end - p);
    const char* q = p;
    std::uint8_t* cell = cursorCell();
    for (; rowEnd - q >= 8 && !anyBelow32(q); q += 8, cell += 16) storeEight(cell, q, attr);
    for (; q != rowEnd && !Tables::isControl(static_cast<std::uint8_t>(*q)); ++q, cell += 2) {
      cell[0] = static_cast<std::uint8_t>(*q);
      cell[1] = attr;
    }
    col_ += static_cast<int>(q - p);
    if (col_ > kRight) nextLine();
    if (q != rowEnd) return q;
    p = q;
  }
  return p;
}

// With the cursor on the window's bottom row, every line feed scrolls the whole window and
// brings in a row of blanks in the same attribute. Ahead of a line end that more line feeds than
// the window has rows follow, in a stretch of plain characters, CRs and LFs alone, nothing shows
// once those have scrolled: the lines up to it are passed over, and the cursor is where that
// CR LF leaves it. A text of many lines (a long message) so writes only what stays in sight.
const char* LocalScreen::passScrolledOutLines(const char* p, const char* end, const char* plainEnd,
                                              const char*& stretchEnd) {
  stretchEnd = plainEnd != nullptr && plainEnd > p ? plainEnd : p;
  for (;;) {  // to the first byte that may end the stretch; of those, only the table's do
    stretchEnd = byte_scan::firstMatch(stretchEnd, end, [](auto c) { return (c < 32) & (c != '\r') & (c != '\n'); });
    if (stretchEnd == end || Tables::isControl(static_cast<std::uint8_t>(*stretchEnd))) break;
    ++stretchEnd;
  }
  constexpr int kWindowRows = kBottom - kTop + 1;
  int feeds = 0;
  for (const char* q = stretchEnd; q != p;) {
    q = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(q - p)));
    if (q == nullptr) break;
    if (++feeds <= kWindowRows || q == p || q[-1] != '\r') continue;
    col_ = kLeft;
    return q + 1;
  }
  return p;
}

// Digits and separators of an ANSI sequence, up to the first other byte or a digit that would
// abandon the sequence: the same as ansiDigit and ansiSeparator, without a dispatch per byte.
const char* LocalScreen::readAnsiParams(const char* p, const char* end) {
  for (; p != end; ++p) {
    auto c = static_cast<std::uint8_t>(*p);
    if (c >= '0' && c <= '9') {
      if (pending_ >= kMaxAnsiNumber) break;
      pending_ = pending_ * 10 + (c - '0');
      pendingHasDigit_ = true;
    } else if (c == ';') {
      storeParam();
    } else {
      break;
    }
  }
  return p;
}

void LocalScreen::feed(std::uint8_t c) {
  switch (parse_) {
    case Parse::Text:
      ordinary(c);
      break;
    case Parse::AfterEsc:
      afterEscape(c);
      break;
    case Parse::Ansi:
      ansiByte(c);
      break;
    case Parse::MusicStart:
    case Parse::Music:
      musicByte(c);
      break;
    case Parse::AvatarCommand:
      avatarCommand(c);
      break;
    case Parse::AvatarParams: {  // interpret collects these in bulk; one at a time works as well
      const char ch = static_cast<char>(c);
      collectAvatarBytes(&ch, &ch + 1);
      break;
    }
  }
}

void LocalScreen::ordinary(std::uint8_t c) {
  if (c < Tables::kControls.size()) {
    if (ByteAction action = Tables::kControls[c]) {
      (this->*action)(c);
      return;
    }
  }
  if (insert_) {
    std::uint8_t* row = screen_.rowCells(row_);
    std::copy_backward(cursorCell(), row + (kRight - 1) * 2, row + kRight * 2);
  }
  writeChar(c);
}

// ---- Cursor and window ----

void LocalScreen::place(int row, int col) {
  row_ = std::clamp(row, kTop, kBottom);
  col_ = std::clamp(col, kLeft, kRight);
}

void LocalScreen::syncHardwareCursor() {
  screen_.cursor().row = row_;
  screen_.cursor().col = col_;
}

void LocalScreen::writeChar(std::uint8_t c) {
  std::uint8_t* cell = cursorCell();
  cell[0] = c;
  cell[1] = attr_;
  advance();
}

void LocalScreen::advance() {
  if (++col_ > kRight) nextLine();
}

void LocalScreen::nextLine() {
  col_ = kLeft;
  lineFeed();
}

void LocalScreen::lineFeed() {
  if (row_ < kBottom) {
    place(row_ + 1, col_);
    return;
  }
  screen_.scrollUp(kTop, kLeft, kBottom, kRight, 1, attr_);
  place(kBottom, col_);
}

void LocalScreen::blankToEndOfLine() {
  std::uint8_t* const row = screen_.rowCells(row_);
  for (int o = (col_ - 1) * 2; o < kRight * 2; o += 2) {
    row[o] = ' ';
    row[o + 1] = attr_;
  }
}

// ---- Ordinary control characters ----

void LocalScreen::backspace(std::uint8_t) {
  if (col_ <= kLeft) return;
  place(row_, col_ - 1);
  std::uint8_t* cell = cursorCell();
  cell[0] = ' ';
  cell[1] = attr_;
}

// Tab stops at columns 8, 16, ..., 80.
void LocalScreen::tab(std::uint8_t) { place(row_, col_ / 8 * 8 + 8); }

void LocalScreen::lineFeedChar(std::uint8_t) { lineFeed(); }

// A form feed clears in cyan on black and leaves that colour current.
void LocalScreen::formFeed(std::uint8_t) {
  attr_ = 3;
  clearWindow();
}

void LocalScreen::carriageReturn(std::uint8_t) { place(row_, kLeft); }

void LocalScreen::escapeChar(std::uint8_t) { parse_ = Parse::AfterEsc; }

void LocalScreen::avatarCommandStart(std::uint8_t) {
  if (avatar_) parse_ = Parse::AvatarCommand;
}

void LocalScreen::avatarRepeatStart(std::uint8_t) {
  if (avatar_) collect(2, &LocalScreen::avtRepeatChar);
}

// ---- ANSI ----

void LocalScreen::afterEscape(std::uint8_t c) {
  if (c != '[') {  // the ESC is dropped
    parse_ = Parse::Text;
    ordinary(c);
    return;
  }
  startAnsiSequence();
}

// Numbers not stored count as 1 (param), so the stored ones need no reset.
void LocalScreen::startAnsiSequence() {
  parse_ = Parse::Ansi;
  paramCount_ = 0;
  pending_ = 0;
  pendingHasDigit_ = false;
}

void LocalScreen::ansiByte(std::uint8_t c) {
  const Tables::AnsiEntry* entry = c < Tables::kAnsi.size() ? &Tables::kAnsi[c] : nullptr;
  if (entry == nullptr || entry->run == nullptr) {
    parse_ = Parse::Text;
    ordinary(c);
    return;
  }
  if (entry->endsSequence) parse_ = Parse::Text;
  (this->*entry->run)(c);
}

// A position without digits is neither stored nor counted; past the tenth number the pending
// number is not cleared either, so the digits of later numbers run on into it.
void LocalScreen::storeParam() {
  if (paramCount_ < kMaxAnsiParams && pendingHasDigit_) {
    params_[static_cast<std::size_t>(paramCount_++)] = pending_;
    pending_ = 0;
    pendingHasDigit_ = false;
  }
}

int LocalScreen::param(int index) const {
  if (index >= paramCount_) return 1;
  int value = params_[static_cast<std::size_t>(index)];
  return value == 0 ? 1 : value;
}

void LocalScreen::ansiDigit(std::uint8_t c) {
  if (pending_ >= kMaxAnsiNumber) {
    parse_ = Parse::Text;
    ordinary(c);
    return;
  }
  pending_ = pending_ * 10 + (c - '0');
  pendingHasDigit_ = true;
}

void LocalScreen::ansiSeparator(std::uint8_t) { storeParam(); }

void LocalScreen::ansiMusic(std::uint8_t) { parse_ = Parse::MusicStart; }

void LocalScreen::ansiCursorPosition(std::uint8_t) {
  storeParam();
  place(param(0) + kTop - 1, param(1) + kLeft - 1);
}

void LocalScreen::ansiCursorUp(std::uint8_t) {
  storeParam();
  place(row_ - param(0), col_);
}

void LocalScreen::ansiCursorDown(std::uint8_t) {
  storeParam();
  place(row_ + param(0), col_);
}

void LocalScreen::ansiCursorForward(std::uint8_t) {
  storeParam();
  place(row_, col_ + param(0));
}

void LocalScreen::ansiCursorBack(std::uint8_t) {
  storeParam();
  place(row_, col_ - param(0));
}

void LocalScreen::ansiSaveCursor(std::uint8_t) {
  savedRow_ = row_;
  savedCol_ = col_;
}

void LocalScreen::ansiRestoreCursor(std::uint8_t) { place(savedRow_, savedCol_); }

void LocalScreen::ansiClear(std::uint8_t) { clearWindow(); }

void LocalScreen::ansiEraseLine(std::uint8_t) { blankToEndOfLine(); }

void LocalScreen::ansiAttributes(std::uint8_t) {
  storeParam();
  if (paramCount_ == 0) {
    applyAttributeNumber(0);
    return;
  }
  for (int i = 0; i < paramCount_; ++i) applyAttributeNumber(params_[static_cast<std::size_t>(i)]);
}

void LocalScreen::ansiIgnore(std::uint8_t) {}

void LocalScreen::applyAttributeNumber(int number) {
  if (number == 7) {  // reverse: bright and blink stay, foreground and background swap
    attr_ = static_cast<std::uint8_t>((attr_ & (kBright | kBlink)) | ((attr_ & 0x07) << 4) | ((attr_ >> 4) & 0x07));
    return;
  }
  if (number < 0 || number >= static_cast<int>(Tables::kAttributeNumbers.size())) return;
  const Tables::AttributeNumber& effect = Tables::kAttributeNumbers[static_cast<std::size_t>(number)];
  if (effect.colour && monochrome_) return;
  attr_ = static_cast<std::uint8_t>((attr_ & effect.keep) | effect.set);
}

// ANSI music (ESC [ M F ... ^N) is swallowed; nothing plays it, so its text is not kept.
void LocalScreen::musicByte(std::uint8_t c) {
  if (parse_ == Parse::MusicStart) {
    if (c == 'F') {
      parse_ = Parse::Music;
      return;
    }
    parse_ = Parse::Text;
    ordinary(c);
    return;
  }
  if (c == kMusicEnd || c == kEsc) {
    parse_ = Parse::Text;
    if (c == kEsc) ordinary(c);
  }
}

// ---- AVATAR ----

// Parameter bytes of an AVATAR command, taken as they are (any byte, ESC included); once all are
// in, the command completes and the sequence ends unless the command collects more.
const char* LocalScreen::collectAvatarBytes(const char* p, const char* end) {
  auto take = std::min<std::ptrdiff_t>(avatarNeed_ - avatarHave_, end - p);
  std::copy_n(p, take, avatarBytes_.begin() + avatarHave_);
  avatarHave_ += static_cast<int>(take);
  p += take;
  if (avatarHave_ == avatarNeed_) {
    parse_ = Parse::Text;
    (this->*avatarComplete_)();
  }
  return p;
}

void LocalScreen::avatarCommand(std::uint8_t c) {
  parse_ = Parse::Text;
  const Tables::AvatarEntry* entry = c < Tables::kAvatar.size() ? &Tables::kAvatar[c] : nullptr;
  if (entry == nullptr || entry->run == nullptr) {
    ordinary(c);
    return;
  }
  if (entry->insertOff) insert_ = false;
  if (entry->params > 0)
    collect(entry->params, entry->run);
  else
    (this->*entry->run)();
}

void LocalScreen::collect(int count, Action complete) {
  avatarNeed_ = count;
  avatarHave_ = 0;
  avatarComplete_ = complete;
  parse_ = Parse::AvatarParams;
}

void LocalScreen::avtBlink() { attr_ |= kBlink; }
void LocalScreen::avtUp() { place(row_ - 1, col_); }
void LocalScreen::avtDown() { place(row_ + 1, col_); }
void LocalScreen::avtLeft() { place(row_, col_ - 1); }
void LocalScreen::avtRight() { place(row_, col_ + 1); }
void LocalScreen::avtClearToEndOfLine() { blankToEndOfLine(); }
void LocalScreen::avtInsertOn() { insert_ = true; }

void LocalScreen::avtDeleteChar() {
  std::uint8_t* cell = cursorCell();
  std::uint8_t* rowEnd = screen_.rowCells(row_) + (kRight - 1) * 2;
  std::copy(cell + 2, rowEnd + 2, cell);
  rowEnd[0] = ' ';
  rowEnd[1] = attr_;
}

void LocalScreen::avtSetAttribute() { attr_ = avatarBytes_[0]; }

void LocalScreen::avtMoveCursor() { place(avatarBytes_[0], avatarBytes_[1]); }

void LocalScreen::avtScrollUp() { scrollArea(true); }
void LocalScreen::avtScrollDown() { scrollArea(false); }

void LocalScreen::scrollArea(bool up) {
  int lines = avatarBytes_[0] == 0 ? defaultScrollCount_ : avatarBytes_[0];
  int top = std::clamp<int>(avatarBytes_[1], kTop, kBottom);
  int left = std::clamp<int>(avatarBytes_[2], kLeft, kRight);
  int bottom = std::clamp<int>(avatarBytes_[3], kTop, kBottom);
  int right = std::clamp<int>(avatarBytes_[4], kLeft, kRight);
  if (up)
    screen_.scrollUp(top, left, bottom, right, lines, attr_);
  else
    screen_.scrollDown(top, left, bottom, right, lines, attr_);
}

void LocalScreen::avtClearArea() { fillArea(avatarBytes_[1], avatarBytes_[2], ' ', avatarBytes_[0]); }

void LocalScreen::avtFillArea() { fillArea(avatarBytes_[2], avatarBytes_[3], avatarBytes_[1], avatarBytes_[0]); }

// From the cursor cell to `rows` rows further down and `cols` columns further right, inclusive,
// the far corner kept in the window.
void LocalScreen::fillArea(int rows, int cols, std::uint8_t ch, std::uint8_t attr) {
  int bottom = std::min(row_ + rows, kBottom);
  int right = std::min(col_ + cols, kRight);
  for (int r = row_; r <= bottom; ++r)
    for (int c = col_; c <= right; ++c) screen_.put(r, c, ch, attr);
}

// Insert mode does not shift cells for repeated characters.
void LocalScreen::avtRepeatChar() {
  for (int i = 0; i < avatarBytes_[1]; ++i) writeChar(avatarBytes_[0]);
}

// A pattern of length 0 still takes its count byte, as a nested group of length 0 does, and
// repeats nothing.
void LocalScreen::avtPatternLength() {
  repeatPattern_.clear();
  if (avatarBytes_[0] == 0)
    collect(1, &LocalScreen::avtPatternCount);
  else
    collect(avatarBytes_[0], &LocalScreen::avtPatternStored);
}

void LocalScreen::avtPatternStored() {
  repeatPattern_.assign(avatarBytes_.begin(), avatarBytes_.begin() + avatarHave_);
  collect(1, &LocalScreen::avtPatternCount);
}

namespace {

// Replaces each group 22, 25, L, L bytes, K in the pattern by the L bytes repeated K times, and
// goes on scanning at the first byte of the replacement, so that nested groups expand as well.
// An incomplete group stays as it is. All replacements together produce at most `growth` bytes;
// once that is spent, further groups are replaced by nothing, so the expansion always ends.
// The unread rest is kept reversed, its next byte last, so a replacement goes in front of it
// in time proportional to its size.
std::string expandRepeatGroups(std::string_view pattern, std::size_t growth) {
  std::string rest(pattern.rbegin(), pattern.rend());
  auto ahead = [&rest](std::size_t k) { return static_cast<std::uint8_t>(rest[rest.size() - 1 - k]); };
  std::string out;
  while (!rest.empty()) {
    if (rest.size() >= 4 && ahead(0) == avatar::kLead && ahead(1) == avatar::kRepeatPattern) {
      const std::size_t length = ahead(2);
      if (3 + length < rest.size()) {
        std::string body(length, '\0');
        for (std::size_t k = 0; k < length; ++k) body[k] = static_cast<char>(ahead(3 + k));
        const std::size_t produced = std::min(length * ahead(3 + length), growth);
        growth -= produced;
        rest.resize(rest.size() - (4 + length));
        for (std::size_t k = produced; k-- > 0;) rest.push_back(body[k % length]);
        continue;
      }
    }
    out.push_back(rest.back());
    rest.pop_back();
  }
  return out;
}

}  // namespace

// The pattern goes through the interpreter as if it had been sent; the sequence has ended
// before. A repeat that completes while a pattern is being sent can only come from a fragment
// split across its repetitions (complete groups were expanded beforehand); it repeats nothing.
void LocalScreen::avtPatternCount() {
  std::string pattern = std::move(repeatPattern_);
  repeatPattern_.clear();
  if (replaying_) return;
  pattern = expandRepeatGroups(pattern, kMaxPatternGrowth);
  const int count = avatarBytes_[0];  // the pattern's own commands reuse the parameter bytes
  std::string_view text = pattern;
  std::size_t budget = kMaxRepeatOutput;
  replaying_ = true;
  for (int i = 0; i < count && budget > 0; ++i) {
    std::string_view part = text.substr(0, budget);
    interpret(part);
    budget -= part.size();
  }
  replaying_ = false;
}

}  // namespace kivot
