// Helpers of the picture reader tests: fresh temporary folders, byte
// builders for small fixtures, and the independent image tools of
// tests/image_tools.h.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "resio/picture.h"
#include "resio/picture_rows.h"
#include "tests/file_bytes.h"
#include "tests/image_tools.h"

// A load's outcome in a test's message: its status number.
inline std::ostream& operator<<(std::ostream& out, PictureLoad load) { return out << static_cast<int>(load); }

namespace picture_test {

inline std::filesystem::path FreshFolder(const std::string& label) {
  static std::atomic<int> counter{0};
  std::filesystem::path base =
#ifdef VORK_TEST_TMP
      std::filesystem::path(VORK_TEST_TMP);
#else
      std::filesystem::temp_directory_path();
#endif
  std::filesystem::path folder =
      base / ("pictures-" + label + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void PutU16BE(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void PutU32BE(Bytes& b, std::uint32_t v) {
  PutU16BE(b, v >> 16);
  PutU16BE(b, v & 0xFFFF);
}

// Loads a file through LoadPicture.
inline PictureHandle Load(const std::filesystem::path& file, PictureLoad& status,
                          const PictureLoadOptions& options = {}) {
  std::string name = file.string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  return PictureHandle(LoadPicture(buffer.data(), status, options));
}

// Counts the pixels whose fetched colour differs from the reference, after
// both are cut to their top `bits` bits a channel.
inline long CountDifferences(const PictureRecord& picture, const RgbPicture& reference, int bits = 8) {
  if (picture.width != reference.width || picture.height != reference.height) return -1;
  const int drop = 8 - bits;
  long differences = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      ColourEntry c{};
      FetchPixel(c, picture, x, y);
      const std::uint8_t* r = &reference.rgb[(static_cast<std::size_t>(y) * reference.width + x) * 3];
      if ((c.red >> drop) != (r[0] >> drop) || (c.green >> drop) != (r[1] >> drop) ||
          (c.blue >> drop) != (r[2] >> drop)) {
        ++differences;
      }
    }
  }
  return differences;
}

// Row y as the row fetch should give it, built here from the pixel fetch:
// 1 bit (set for a nonzero index) and 4 bits packed from the high bits,
// other depths up to 8 a byte of the index, deeper ones blue, green, red.
inline Bytes RowFromPixels(const PictureRecord& picture, int y) {
  const int bits = picture.depth == 1 || picture.depth == 4 ? picture.depth : picture.depth <= 8 ? 8 : 24;
  Bytes row((static_cast<std::size_t>(picture.width) * bits + 7) / 8, 0);
  for (int x = 0; x < picture.width; ++x) {
    ColourEntry c{};
    const int index = FetchPixel(c, picture, x, y);
    if (bits == 1 && index != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    if (bits == 4) row[x / 2] |= static_cast<std::uint8_t>((index & 15) << (x % 2 ? 0 : 4));
    if (bits == 8) row[x] = static_cast<std::uint8_t>(index);
    if (bits == 24) {
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    }
  }
  return row;
}

// The rows whose row fetch differs from RowFromPixels.
inline int CountRowsUnlikeTheirPixels(const PictureRecord& picture) {
  int differing = 0;
  for (int y = 0; y < picture.height; ++y) {
    Bytes expected = RowFromPixels(picture, y);
    // One byte more than the row, to catch a fetch that writes past it.
    Bytes row(expected.size() + 1, 0xA5);
    FetchRow(row.data(), picture, y);
    if (row.back() != 0xA5 || !std::equal(expected.begin(), expected.end(), row.begin())) ++differing;
  }
  return differing;
}

inline RgbPicture FlipRows(const RgbPicture& p) {
  RgbPicture flipped = p;
  const std::size_t row = static_cast<std::size_t>(p.width) * 3;
  for (int y = 0; y < p.height; ++y) {
    std::copy_n(p.rgb.begin() + (p.height - 1 - y) * row, row, flipped.rgb.begin() + y * row);
  }
  return flipped;
}

inline std::filesystem::path SamplesFolder() {
#ifdef VORK_SAMPLES_DIR
  return std::filesystem::path(VORK_SAMPLES_DIR);
#else
  return {};
#endif
}

}  // namespace picture_test
