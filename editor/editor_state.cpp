#include "editor/editor_state.h"

#include <algorithm>

#include "editor/number_text.h"
#include "files/dos_path.h"
#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/cp437.h"

namespace kivot::editor {

std::vector<std::uint8_t> readConfigRa(const std::string& raDirectory) {
  std::string path = raDirectory + "CONFIG.RA";
  // A missing CONFIG.RA means empty names; a missing directory still fails here.
  if (!files::TextReader::openIfPresent(path)) return std::vector<std::uint8_t>(config_ra::kSize);
  files::RecordFile file(path, config_ra::kSize, files::RecordFile::Open::Existing);
  return file.read(1);
}

ConfigRecord defaultRecord(const std::vector<std::uint8_t>& raBuffer) {
  ConfigRecord record = ConfigRecord::defaults();
  struct Import {
    std::size_t from, to, width;
  };
  static constexpr Import kImports[] = {
      {config_ra::kSysopNameOffset, ConfigRecord::kSysopNameOffset, ConfigRecord::kSysopNameWidth},
      {config_ra::kBbsNameOffset, ConfigRecord::kBbsNameOffset, ConfigRecord::kBbsNameWidth},
      {config_ra::kSemaphorePathOffset, ConfigRecord::kSemaphorePathOffset, ConfigRecord::kSemaphorePathWidth},
  };
  for (const Import& i : kImports) {
    auto from = raBuffer.begin() + static_cast<std::ptrdiff_t>(i.from);
    auto to = record.bytes().begin() + static_cast<std::ptrdiff_t>(i.to);
    std::copy(from, from + static_cast<std::ptrdiff_t>(i.width + 1), to);
    // A length past the field's width is damage: the text is then the area up to its padding
    // (blanks or zeros), which would otherwise be taken and exported as text.
    if (*to > i.width) {
      std::size_t length = i.width;
      while (length > 0 &&
             (to[static_cast<std::ptrdiff_t>(length)] == ' ' || to[static_cast<std::ptrdiff_t>(length)] == 0))
        --length;
      *to = static_cast<std::uint8_t>(length);
    }
  }
  return record;
}

std::string relativeSemaphoreNote(std::string_view semaphorePath) {
  if (!files::isRelativePath(semaphorePath)) return {};
  std::string what = semaphorePath.empty()
                         ? "the semaphore directory is empty"
                         : "the semaphore directory \"" + cp437ToUtf8(semaphorePath) + "\" is not a full path";
  return what + ": each door would look for it from the directory it was started in, so doors started elsewhere "
                "would not see each other's online messages";
}

std::string storedSemaphorePath(std::string_view semaphorePath) {
  std::string with = files::directoryWithSeparator(semaphorePath);
  return with.size() <= ConfigRecord::kSemaphorePathWidth ? with : std::string(semaphorePath);
}

std::string addedSeparatorNote(std::string_view written, std::string_view stored) {
  if (written == stored) return {};
  return "the semaphore directory \"" + cp437ToUtf8(written) + "\" has no final separator: stored as \"" +
         cp437ToUtf8(stored) + "\", so that the online messages go into it";
}

WorkingValues unpackRecord(const ConfigRecord& record) {
  WorkingValues v;
  v[Field::SysopName] = record.sysopName();
  v[Field::BbsName] = record.bbsName();
  v[Field::SemaphorePath] = record.semaphorePath();
  v[Field::Nodes] = std::to_string(record.nodeCount());
  v[Field::Top] = std::to_string(record.topLine());
  for (int k = 1; k <= kStatusTextCount; ++k) v[statusField(k)] = record.statusText(k);
  for (int c = 0; c < kConfigColourCount; ++c) {
    auto which = static_cast<ConfigColour>(c);
    v[colourField(which)] = std::string(1, static_cast<char>(record.colour(which)));
  }
  return v;
}

void packRecord(const WorkingValues& v, ConfigRecord& record) {
  record.setSysopName(v[Field::SysopName]);
  record.setBbsName(v[Field::BbsName]);
  record.setSemaphorePath(storedSemaphorePath(v[Field::SemaphorePath]));
  record.setNodeCount(recordByteFromText(v[Field::Nodes]));
  record.setTopLine(recordByteFromText(v[Field::Top]));
  for (int k = 1; k <= kStatusTextCount; ++k) record.setStatusText(k, v[statusField(k)]);
  for (int c = 0; c < kConfigColourCount; ++c) {
    auto which = static_cast<ConfigColour>(c);
    const std::string& code = v[colourField(which)];
    if (!code.empty()) record.setColour(which, static_cast<std::uint8_t>(code[0]));
  }
}

}  // namespace kivot::editor
