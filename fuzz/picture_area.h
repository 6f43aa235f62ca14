// The picture area the BMP and front-end fuzz targets take on. A few bytes
// of run-length data may state a picture of any size up to the readers'
// limit, and loading one allocates and clears all of it: such inputs would
// take the fuzzer's time for nothing new. Inputs whose BMP header states more
// than kFuzzPicturePixels are skipped; the refusal past the limit and the
// decoding of large pictures are tested on their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resio/byte_reader.h"

inline constexpr std::uint64_t kFuzzPicturePixels = std::uint64_t{1} << 16;

inline bool FuzzBmpTooLarge(const std::uint8_t* data, std::size_t size) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  std::uint64_t width = 0, height = 0;
  if (LoadU32LE(data + 14) == 12) {  // the short header of 16-bit sizes
    width = LoadU16LE(data + 18);
    height = LoadU16LE(data + 20);
  } else {
    const auto w = static_cast<std::int32_t>(LoadU32LE(data + 18));
    const auto h = static_cast<std::int32_t>(LoadU32LE(data + 22));
    width = w < 0 ? 0 - static_cast<std::uint64_t>(w) : static_cast<std::uint64_t>(w);
    height = h < 0 ? 0 - static_cast<std::uint64_t>(h) : static_cast<std::uint64_t>(h);
  }
  return width * height > kFuzzPicturePixels;
}
