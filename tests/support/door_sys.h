#pragma once
// A DOOR.SYS of 20 lines for the tests and benchmarks: com port, node, name, graphics and minutes
// where the door reads them, every other line a placeholder.

#include <map>
#include <string>

namespace kivot::door::test {

inline std::string doorSys(const std::string& port, const std::string& node, const std::string& name = "JOHN DOE",
                           const std::string& graphics = "GR", const std::string& minutes = "60") {
  std::map<int, std::string> lines = {{1, "COM" + port + ":"}, {2, "38400"},  {4, node}, {10, name},
                                      {19, minutes},           {20, graphics}};
  std::string out;
  for (int n = 1; n <= 20; ++n) out += (lines.count(n) ? lines[n] : "x") + "\r\n";
  return out;
}

}  // namespace kivot::door::test
