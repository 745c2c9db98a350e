// kivotweb: who is on line on the BBS, for its web site.
#include <iostream>
#include <string_view>
#include <vector>

#include "files/environment.h"
#include "web/kivotweb.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return kivot::web::runKivotweb({arguments, kivot::files::processEnvironment(), std::cout, std::cerr});
}
