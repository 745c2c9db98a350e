#include "formats/header_lines.h"

#include "files/text_file.h"

namespace kivot {

std::vector<std::string> readHeaderLines(std::string_view dosPath) {
  files::TextReader reader(dosPath);
  std::vector<std::string> lines;
  do {
    std::string line = reader.readLine();
    if (lines.size() < kMaxHeaderLines) lines.push_back(std::move(line));
  } while (!reader.atEnd());
  return lines;
}

}  // namespace kivot
