#pragma once
// Shared by the editor's tests: screen pictures, scripted key presses at the moments the editor
// waits, and runs of the whole editor on a FakePlatform.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "formats/cp437.h"
#include "tests/editor/config_ra_bytes.h"
#include "tests/fakes/fakes.h"
#include "tests/files/files_test_support.h"

namespace kivot::editor::test {

// A rectangle of the screen as text (UTF-8, one line a row) and as colours, one letter a cell:
//   . light grey   c light cyan   C cyan   w white   b blue (pattern)   W white on blue
//   s dark grey (shadow)   l light blue   r light red   Q light cyan on blue
//   Y blinking white on blue   ? anything else
struct Picture {
  std::vector<std::string> text;
  std::vector<std::string> colours;
};

inline char colourLetter(std::uint8_t a) {
  static const std::map<std::uint8_t, char> kLetters = {
      {0x07, '.'}, {0x0B, 'c'}, {0x03, 'C'}, {0x0F, 'w'}, {0x01, 'b'}, {0x1F, 'W'},
      {0x08, 's'}, {0x09, 'l'}, {0x0C, 'r'}, {0x1B, 'Q'}, {0x9F, 'Y'},
  };
  auto it = kLetters.find(a);
  return it == kLetters.end() ? '?' : it->second;
}

inline Picture picture(const TextScreen& s, int top, int left, int bottom, int right) {
  Picture p;
  for (int row = top; row <= bottom; ++row) {
    std::string text, colours;
    for (int col = left; col <= right; ++col) {
      text += cp437ToUtf8(std::string(1, static_cast<char>(s.charAt(row, col))));
      colours += colourLetter(s.attrAt(row, col));
    }
    p.text.push_back(text);
    p.colours.push_back(colours);
  }
  return p;
}

// Compares row by row so that a failure names the row.
inline void expectPicture(const Picture& actual, const std::vector<std::string>& text,
                          const std::vector<std::string>& colours) {
  ASSERT_EQ(actual.text.size(), text.size());
  ASSERT_EQ(actual.colours.size(), colours.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(actual.text[i], text[i]) << "text of picture row " << i;
    EXPECT_EQ(actual.colours[i], colours[i]) << "colours of picture row " << i;
  }
}

// Keys as the fake keyboard delivers them.
namespace keys {
inline constexpr BiosKey kEnter{13, 0}, kEsc{27, 0}, kBackspace{8, 0};
inline constexpr BiosKey kUp{0, scan::kUp}, kDown{0, scan::kDown}, kLeft{0, scan::kLeft}, kRight{0, scan::kRight},
    kHome{0, scan::kHome}, kEnd{0, scan::kEnd}, kIns{0, scan::kIns}, kDel{0, scan::kDel}, kF1{0, scan::kF1};
}  // namespace keys

using Keys = std::vector<BiosKey>;

inline Keys typed(std::string_view text) {
  Keys k;
  for (char c : text) k.push_back({static_cast<std::uint8_t>(c), 0});
  return k;
}
inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void press(fake::FakePlatform& p, const Keys& keys) {
  for (const BiosKey& k : keys) p.keys().press(k);
}

// Steps run one after the other, each once the program has settled waiting for a key: ten fake
// minutes apart, far longer than any of the editor's pauses, so a step never lands inside the
// saving animation. A step looks at the screen and presses keys.
using Step = std::function<void()>;

class StepScript {
 public:
  StepScript(fake::FakePlatform& p, std::vector<Step> steps) : p_(p), steps_(std::move(steps)) { scheduleNext(); }
  StepScript(const StepScript&) = delete;
  StepScript& operator=(const StepScript&) = delete;

 private:
  static constexpr std::int64_t kGapMs = 10 * 60 * 1000;
  void scheduleNext() {
    p_.waiter.after(kGapMs, [this] {
      if (next_ == steps_.size()) return;
      steps_[next_++]();
      scheduleNext();
    });
  }
  fake::FakePlatform& p_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

inline Step pressStep(fake::FakePlatform& p, Keys keys) {
  return [&p, keys = std::move(keys)] { press(p, keys); };
}

using kivot::testing::TempDir;

using kivot::test::configRa;

// The whole editor with RA and FLAXU naming directories of the test.
class EditorRun {
 public:
  fake::FakePlatform platform;
  std::map<std::string, std::string> env;

  EditorOutcome run(std::vector<Step> steps) {
    script_ = std::make_unique<StepScript>(platform, std::move(steps));
    return runEditor(platform.platform, [this](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
  }
  TextScreen& screen() { return platform.console.screen(); }
  Step press(Keys keys) { return pressStep(platform, std::move(keys)); }

 private:
  std::unique_ptr<StepScript> script_;
};

}  // namespace kivot::editor::test
