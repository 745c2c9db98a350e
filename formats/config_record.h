#pragma once
// KIVOT.CFG: one 913-byte record, written by the editor and read by the door. No header, no
// version, no checksum; every field at a fixed offset:
//
//   offset size field
//        0   36 sysop_name       counted text of 35
//       36   31 bbs_name         counted text of 30
//       67   61 semaphore_path   counted text of 60
//      128    1 node_count       byte
//      129   11 colours          line, name, baud, location, status, prompt, hotkey, number,
//                                colon, page text, header (background x 16 + foreground each)
//      140  568 status_text[8]   counted texts of 70, 71 bytes apart
//      708    1 top_line         byte
//      709  204 reserved         kept as found
//
// The record is kept as its bytes; accessors read and write fields at their offsets, so bytes that
// no field names survive every load and store.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/colour.h"

namespace kivot {

enum class ConfigColour { Line, Name, Baud, Location, Status, Prompt, Hotkey, Number, Colon, PageText, Header };
inline constexpr int kConfigColourCount = 11;
inline constexpr int kStatusTextCount = 8;

class ConfigRecord {
 public:
  static constexpr std::size_t kSize = 913;
  static constexpr std::size_t kSysopNameOffset = 0, kSysopNameWidth = 35;
  static constexpr std::size_t kBbsNameOffset = 36, kBbsNameWidth = 30;
  static constexpr std::size_t kSemaphorePathOffset = 67, kSemaphorePathWidth = 60;
  static constexpr std::size_t kNodeCountOffset = 128;
  static constexpr std::size_t kColoursOffset = 129;
  static constexpr std::size_t kStatusTextOffset = 140, kStatusTextWidth = 70, kStatusTextStride = 71;
  static constexpr std::size_t kTopLineOffset = 708;
  static constexpr std::size_t kReservedOffset = 709, kReservedSize = 204;

  ConfigRecord();  // all zero bytes
  // The defaults table for a first run (names empty; the editor copies them from CONFIG.RA).
  static ConfigRecord defaults();

  std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

  std::string sysopName() const;
  std::string bbsName() const;
  std::string semaphorePath() const;
  int nodeCount() const { return bytes_[kNodeCountOffset]; }
  std::uint8_t colour(ConfigColour which) const { return bytes_[kColoursOffset + static_cast<std::size_t>(which)]; }
  ColourPair colourPair(ConfigColour which) const { return splitColour(colour(which)); }
  std::string statusText(int k) const;  // k = 1 to 8
  int topLine() const { return bytes_[kTopLineOffset]; }

  void setSysopName(std::string_view);
  void setBbsName(std::string_view);
  void setSemaphorePath(std::string_view);
  void setNodeCount(std::uint8_t n) { bytes_[kNodeCountOffset] = n; }
  void setColour(ConfigColour which, std::uint8_t code) {
    bytes_[kColoursOffset + static_cast<std::size_t>(which)] = code;
  }
  void setStatusText(int k, std::string_view);
  void setTopLine(std::uint8_t n) { bytes_[kTopLineOffset] = n; }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// Record 1 of the file at dosPath, opened shared; a file shorter than 913 bytes reads with zeros
// behind its end. Throws files::DosError: 53 when the file is missing (it is not created), 76
// when its directory is.
ConfigRecord loadConfig(std::string_view dosPath);
// Replaces the file with the record (exactly 913 bytes), atomically: a failure leaves the old file
// as it was (files/replace_file.h).
void storeConfig(std::string_view dosPath, const ConfigRecord& record);

}  // namespace kivot
