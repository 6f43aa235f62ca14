// The 8-bit run-length decoding of BMP pictures done as plainly as it can
// be: one command after another, every byte stored on its own through a
// bounds check. The reader's decoder (DecodeBmpRle8) writes whole words and
// takes shortcuts; the tests and the BMP fuzz target hold it to this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture_test {

// `rows` stored rows of `rowBytes` bytes, bottom row first, from zeros.
inline std::vector<std::uint8_t> DecodeRle8ByteByByte(const std::uint8_t* packed, std::size_t size,
                                                      std::uint64_t rowBytes, std::uint64_t rows) {
  const std::uint64_t total = rowBytes * rows;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);
  if (total == 0) return out;
  std::uint64_t row = 0, x = 0;
  auto put = [&](std::uint8_t value) {
    const std::uint64_t at = row * rowBytes + x++;
    if (at < total) out[static_cast<std::size_t>(at)] = value;
  };
  // Past the last row nothing is stored again: only an end of line lowers
  // the place stored to, and to the start of the next row.
  auto pastEnd = [&] { return row * rowBytes + x >= total; };
  std::size_t i = 0;
  while (i + 2 <= size && row < rows) {
    const std::uint8_t first = packed[i], second = packed[i + 1];
    i += 2;
    if (first != 0) {
      unsigned k = 0;
      for (; k < first && !pastEnd(); ++k) put(second);
      x += first - k;
    } else if (second == 0) {  // end of line
      ++row;
      x = 0;
    } else if (second == 1) {  // end of bitmap
      break;
    } else if (second == 2) {  // delta
      if (i + 2 > size) break;
      x += packed[i];
      row += x / rowBytes + packed[i + 1];
      x %= rowBytes;
      i += 2;
    } else {  // literal bytes and the pad byte of an odd count
      if (i + second > size) break;
      unsigned k = 0;
      for (; k < second && !pastEnd(); ++k) put(packed[i + k]);
      x += second - k;
      i += second + (second & 1u);
    }
  }
  return out;
}

}  // namespace picture_test
