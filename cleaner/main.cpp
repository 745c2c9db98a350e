#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <span>

#include "cleaner/nodewash.h"

int main(int argc, char** argv) {
  std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (auto status = kivot::cleaner::answerInformationOption(arguments, std::cout)) return *status;
  std::string commandLine = kivot::cleaner::commandLineOf(arguments);
  return kivot::cleaner::runNodewash(
      {commandLine, std::getenv("RA"), std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1});
}
