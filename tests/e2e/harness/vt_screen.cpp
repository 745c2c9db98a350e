#include "tests/e2e/harness/vt_screen.h"

#include <vterm.h>

#include "formats/colour.h"
#include "formats/cp437.h"

namespace kivot::e2e {

namespace {

int pcColour(const VTermColor& c, int fallback) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return fallback;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return fallback;
  int idx = c.indexed.idx;
  if (idx >= 16) return fallback;
  return pcColourIndex(idx) | (idx & 8);
}

std::string rstrip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  VTermState* state = vterm_obtain_state(vt_);
  vterm_state_set_bold_highbright(state, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr,
      nullptr, [](VTermProp prop, VTermValue* val, void* user) { return onTermProp(prop, val, user); },
      nullptr, nullptr,
      nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

int VtScreen::onTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  auto* val = static_cast<VTermValue*>(value);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursorVisible_ = val->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursorShape_ = val->number;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->altScreen_ = val->boolean;
      break;
    case VTERM_PROP_TITLE:
      self->title_ = val->string ? val->string : "";
      break;
    default:
      break;
  }
  return 1;
}

void VtScreen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtScreen::feedCp437(std::string_view bytes) { feed(cp437TextToUtf8(bytes)); }

std::string VtScreen::takeAnswers() {
  std::string out;
  char buf[256];
  while (std::size_t n = vterm_output_read(vt_, buf, sizeof buf)) out.append(buf, n);
  return out;
}

VtCell VtScreen::cell(int row, int col) const {
  VtCell out;
  VTermScreenCell c{};
  VTermPos pos{row - 1, col - 1};
  if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
  if (c.chars[0] == 0) {
    out.text.assign(1, ' ');
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) appendUtf8CodePoint(out.text, c.chars[i]);
  }
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  int fg = pcColour(c.fg, 7);
  int bg = pcColour(c.bg, 0);
  if (out.reverse) std::swap(fg, bg);
  out.attribute = ((bg & 7) << 4) | (fg & 15) | (out.blink ? 0x80 : 0);
  return out;
}

std::string VtScreen::rowText(int row) const {
  std::string s;
  for (int col = 1; col <= cols_; ++col) s += cell(row, col).text;
  return rstrip(s);
}

std::string VtScreen::text() const {
  std::string s;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) s += '\n';
    s += rowText(row);
  }
  return s;
}

bool VtScreen::contains(std::string_view utf8) const { return text().find(utf8) != std::string::npos; }

int VtScreen::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtScreen::cursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace kivot::e2e
