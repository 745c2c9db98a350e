#include "spy/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/shared_open.h"
#include "formats/cp437.h"
#include "formats/utf8.h"
#include "formats/visible_controls.h"

namespace kivot::spy {

namespace {

// The log's last bytes; empty when there is no such file, or it is no file of its own.
std::string tailOf(const std::string& dosPath) {
  try {
    files::OpenedName opened = files::openName(files::hostPath(dosPath), O_RDONLY);
    if (opened.kind != files::NameKind::Regular) return {};
    struct stat st {};
    if (fstat(opened.fd.get(), &st) != 0) return {};
    const auto size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    const std::size_t from = size > LogTail::kTailBytes ? size - LogTail::kTailBytes : 0;
    std::string bytes(size - from, '\0');
    ssize_t n = pread(opened.fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(from));
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // A line cut by where the reading began is no line.
    if (from > 0) bytes.erase(0, std::min(bytes.find('\n'), bytes.size() - 1) + 1);
    return bytes;
  } catch (const files::DosError&) {
    return {};
  }
}

}  // namespace

std::vector<std::string> LogTail::lastLines(std::size_t count) const {
  const std::string bytes = tailOf(path_);
  std::vector<std::string> lines;
  std::size_t end = bytes.size();
  while (end > 0 && lines.size() < count) {
    std::size_t start = bytes.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    if (end > start) lines.push_back(paneLine(std::string_view(bytes).substr(start, end - start)));
    end = start == 0 ? 0 : start - 1;
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

std::string paneLine(std::string_view line) {
  // 2026-12-31T22:40:01+0100 kivot[4711] node 3 ...
  constexpr std::size_t kTimeAt = 11, kTimeLength = 8;
  if (line.size() > kTimeAt + kTimeLength && line[10] == 'T') {
    const std::size_t program = line.find("] ", kTimeAt);
    if (program != std::string_view::npos) {
      std::string shown = std::string(line.substr(kTimeAt, kTimeLength)) + " ";
      shown += line.substr(program + 2);
      return visibleControls(isValidUtf8(shown) ? utf8ToCp437(shown) : shown);
    }
  }
  const std::string text(line);
  return visibleControls(isValidUtf8(text) ? utf8ToCp437(text) : text);
}

}  // namespace kivot::spy
