#include <unistd.h>

#include <iostream>
#include <span>

#include "cleaner/nodewash.h"
#include "files/environment.h"

int main(int argc, char** argv) {
  using namespace kivot;
  std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (auto status = edge::answerInformation(cleaner::kNodewash, arguments, std::cout, std::cerr)) return *status;
  return edge::guarded(cleaner::kNodewash.name, std::cerr, [&] {
    std::string commandLine = cleaner::commandLineOf(arguments);
    return cleaner::runNodewash(
        {commandLine, files::environmentValue("RA"), std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1});
  });
}
