#pragma once
// How a benchmark says whether it met its goals. Each goal is checked once with its figure; a
// missed one prints "goal missed: <goal>: <figure>" on standard error, and the program returns
// exitCode() from main: 1 when any goal was missed (or a measurement could not be taken), else 0.
// tools/run-benchmarks, and so `make bench`, fails when any benchmark exits with other than 0.
//
// A goal is set with margin from measurements on the development machine and stated beside it,
// so that a slower machine still meets it and a regression does not.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace kivot::bench {

// printf into a std::string, for the figure of a goal.
[[gnu::format(printf, 1, 2)]] inline std::string figure(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The figure below which a share p (0 to 1) of the figures lie: 0.5 the median, 1 the largest.
inline double percentile(std::vector<double> figures, double p) {
  if (figures.empty()) return 0;
  std::sort(figures.begin(), figures.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(figures.size()));
  return figures[std::min(figures.size() - 1, at)];
}
inline double median(std::vector<double> figures) { return percentile(std::move(figures), 0.5); }

class Goals {
 public:
  // Returns `met`; a goal that is not met is said on standard error.
  bool check(bool met, const std::string& goal, const std::string& measured) {
    if (!met) {
      std::fprintf(stderr, "goal missed: %s: %s\n", goal.c_str(), measured.c_str());
      missed_ = true;
    }
    return met;
  }
  // A measurement that could not be taken (the program under test did not answer) misses its goal.
  void failed(const std::string& goal, const std::string& why) { check(false, goal, why); }

  int exitCode() const { return missed_ ? 1 : 0; }

 private:
  bool missed_ = false;
};

}  // namespace kivot::bench
