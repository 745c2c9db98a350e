#include <iostream>
#include <string_view>
#include <vector>

#include "files/environment.h"
#include "nodetool/kivotnode.h"
#include "online/bbs_node_messages.h"

int main(int argc, char** argv) {
  using namespace kivot;
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // A message for a caller at the BBS's menus goes where the BBS shows its own (Synchronet's, when
  // the environment names it).
  auto bbs = online::bbsNodeMessagesOf(files::processEnvironment());
  return nodetool::runKivotnode({arguments, files::environmentValue("RA"), files::environmentValue("FLAXU"), std::cout,
                                 std::cerr, nullptr, &std::cin, bbs.get()});
}
