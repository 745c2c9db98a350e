#include <iostream>
#include <string_view>
#include <vector>

#include "files/environment.h"
#include "nodetool/kivotnode.h"

int main(int argc, char** argv) {
  using namespace kivot;
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return nodetool::runKivotnode({arguments, files::environmentValue("RA"), files::environmentValue("FLAXU"), std::cout,
                                 std::cerr, nullptr, &std::cin});
}
