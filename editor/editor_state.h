#pragma once
// What the editor keeps for its whole run: its two directories, the CONFIG.RA buffer, the
// KIVOT.CFG record buffer, one working text per editable field, the snapshot of those texts taken
// at start-up, and the changed flag. Editing changes only the working texts; they go back into
// the record buffer when the user saves, so bytes no field covers pass through unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/config_record.h"

namespace kivot::editor {

// The editable fields, in the order change detection walks them.
enum class Field : std::uint8_t {
  SysopName,
  BbsName,
  SemaphorePath,
  Nodes,
  Top,
  FirstStatus,
  FirstColour = FirstStatus + kStatusTextCount,
  Count = FirstColour + kConfigColourCount,
};
inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Count);

constexpr Field statusField(int k) { return static_cast<Field>(static_cast<int>(Field::FirstStatus) + k - 1); }
constexpr Field colourField(ConfigColour c) {
  return static_cast<Field>(static_cast<int>(Field::FirstColour) + static_cast<int>(c));
}

// Texts as the dialogs edit them: names and status texts decoded, the two numbers in decimal, each
// colour a one-character text holding its code.
class WorkingValues {
 public:
  std::string& operator[](Field f) { return texts_[static_cast<std::size_t>(f)]; }
  const std::string& operator[](Field f) const { return texts_[static_cast<std::size_t>(f)]; }
  friend bool operator==(const WorkingValues&, const WorkingValues&) = default;

 private:
  std::array<std::string, kFieldCount> texts_;
};

// CONFIG.RA, RemoteAccess's own configuration: only three counted texts are taken from it.
namespace config_ra {
inline constexpr std::size_t kSize = 6331;
inline constexpr std::size_t kBbsNameOffset = 1258;
inline constexpr std::size_t kSysopNameOffset = 1374;
inline constexpr std::size_t kSemaphorePathOffset = 3027;
}  // namespace config_ra

struct EditorState {
  std::string raDirectory;      // where CONFIG.RA is read
  std::string configDirectory;  // where KIVOT.CFG is tested, read and written
  std::vector<std::uint8_t> raBuffer = std::vector<std::uint8_t>(config_ra::kSize);
  ConfigRecord record;
  WorkingValues values;
  WorkingValues snapshot;
  bool changed = false;

  std::string configPath() const { return configDirectory + "KIVOT.CFG"; }
};

// Record 1 of CONFIG.RA (zeros where the file is short); all zeros, so empty names, when the file
// does not exist. A missing directory or any other failure throws files::DosError.
std::vector<std::uint8_t> readConfigRa(const std::string& raDirectory);

// The record of a first run: the defaults, with the three names copied byte for byte (length byte
// and whole text area) from the CONFIG.RA buffer; a length past its field's width is cut to the
// text in the field, without the padding behind it.
ConfigRecord defaultRecord(const std::vector<std::uint8_t>& raBuffer);

// For a semaphore directory that is not a full path, the note that says why it should be one (in
// UTF-8, for standard error); empty for a full path.
std::string relativeSemaphoreNote(std::string_view semaphorePath);
// The semaphore directory as it is stored: with its final separator added when it was written
// without one and the field has room (the doors add it all the same).
std::string storedSemaphorePath(std::string_view semaphorePath);
// The note for a semaphore directory that got its separator, empty when it had one.
std::string addedSeparatorNote(std::string_view written, std::string_view stored);

WorkingValues unpackRecord(const ConfigRecord& record);
// Writes every working text into the record at its offset; other bytes stay as they are.
void packRecord(const WorkingValues& values, ConfigRecord& record);

}  // namespace kivot::editor
