#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "nodetool/kivotnode.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return kivot::nodetool::runKivotnode({arguments, std::getenv("RA"), std::getenv("FLAXU"), std::cout, std::cerr});
}
