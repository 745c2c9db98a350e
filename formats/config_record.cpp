#include "formats/config_record.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/counted_text.h"

namespace kivot {

namespace {

struct ColourDefault {
  ConfigColour which;
  std::uint8_t code;
};

constexpr ColourDefault kDefaultColours[kConfigColourCount] = {
    {ConfigColour::Line, 15},  {ConfigColour::Name, 11},    {ConfigColour::Baud, 9},    {ConfigColour::Location, 3},
    {ConfigColour::Status, 1}, {ConfigColour::Prompt, 11},  {ConfigColour::Hotkey, 9},  {ConfigColour::Number, 15},
    {ConfigColour::Colon, 8},  {ConfigColour::PageText, 7}, {ConfigColour::Header, 15},
};

constexpr std::string_view kDefaultStatusTexts[kStatusTextCount] = {
    "Browsing The Menus", "File Transfer", "Message Base",         "External Door",
    "SysOp Chat",         "Questionnaire", "Real-Time Conference", "New-User Logging On",
};

constexpr std::uint8_t kDefaultNodeCount = 2;
constexpr std::uint8_t kDefaultTopLine = 7;

std::size_t statusTextOffset(int k) {
  if (k < 1 || k > kStatusTextCount) throw std::out_of_range("status text number " + std::to_string(k));
  return ConfigRecord::kStatusTextOffset + ConfigRecord::kStatusTextStride * static_cast<std::size_t>(k - 1);
}

}  // namespace

ConfigRecord::ConfigRecord() = default;

ConfigRecord ConfigRecord::defaults() {
  ConfigRecord record;
  record.setNodeCount(kDefaultNodeCount);
  for (const ColourDefault& colour : kDefaultColours) record.setColour(colour.which, colour.code);
  for (int k = 1; k <= kStatusTextCount; ++k) record.setStatusText(k, kDefaultStatusTexts[k - 1]);
  record.setTopLine(kDefaultTopLine);
  return record;
}

std::string ConfigRecord::sysopName() const { return decodeCounted(bytes_, kSysopNameOffset, kSysopNameWidth); }
std::string ConfigRecord::bbsName() const { return decodeCounted(bytes_, kBbsNameOffset, kBbsNameWidth); }
std::string ConfigRecord::semaphorePath() const {
  return decodeCounted(bytes_, kSemaphorePathOffset, kSemaphorePathWidth);
}
std::string ConfigRecord::statusText(int k) const {
  return decodeCounted(bytes_, statusTextOffset(k), kStatusTextWidth);
}

void ConfigRecord::setSysopName(std::string_view text) {
  encodeCounted(bytes_, kSysopNameOffset, kSysopNameWidth, text);
}
void ConfigRecord::setBbsName(std::string_view text) { encodeCounted(bytes_, kBbsNameOffset, kBbsNameWidth, text); }
void ConfigRecord::setSemaphorePath(std::string_view text) {
  encodeCounted(bytes_, kSemaphorePathOffset, kSemaphorePathWidth, text);
}
void ConfigRecord::setStatusText(int k, std::string_view text) {
  encodeCounted(bytes_, statusTextOffset(k), kStatusTextWidth, text);
}

ConfigRecord loadConfig(std::string_view dosPath) {
  files::RecordFile file(dosPath, ConfigRecord::kSize, files::RecordFile::Open::Existing);
  std::vector<std::uint8_t> bytes = file.read(1);
  file.close();
  ConfigRecord record;
  std::copy(bytes.begin(), bytes.end(), record.bytes().begin());
  return record;
}

void storeConfig(std::string_view dosPath, const ConfigRecord& record) {
  files::writeWholeFile(dosPath, std::string(record.bytes().begin(), record.bytes().end()));
}

}  // namespace kivot
