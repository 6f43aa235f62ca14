// A picture as the tests think of it, and the BMP file of it that the
// converter reads: rows from the top; for depths 1, 4 and 8 one palette
// index a pixel (grey palette unless given), for 24 blue, green, red a
// pixel, for 16 two bytes a pixel (5-5-5, which the converter reads as 24).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/file_bytes.h"

struct TestPicture {
  int width = 0;
  int height = 0;
  int depth = 8;
  Bytes pixels;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB; entries not given: a grey ramp

  std::size_t PixelBytes() const { return depth <= 8 ? 1 : static_cast<std::size_t>(depth) / 8; }
  std::uint32_t Stride() const { return ((static_cast<std::uint32_t>(width) * depth + 31) / 32) * 4; }

  // The pixel array of the frame buffer: bottom row first, rows padded,
  // indices of fewer than 8 bits packed from the high bits down.
  Bytes FramePixels() const {
    Bytes frame(static_cast<std::size_t>(Stride()) * height, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * PixelBytes();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
      std::uint8_t* row = frame.data() + static_cast<std::size_t>(height - 1 - y) * Stride();
      if (depth >= 8) {
        std::copy_n(from, rowBytes, row);
        continue;
      }
      const int perByte = 8 / depth;
      const unsigned mask = (1u << depth) - 1;
      for (int x = 0; x < width; ++x) {
        const int shift = 8 - depth * (x % perByte + 1);
        row[x / perByte] |= static_cast<std::uint8_t>((from[x] & mask) << shift);
      }
    }
    return frame;
  }

  // A Windows BMP file of the picture, uncompressed: file header, 40-byte
  // info header (image size, resolutions and colour counts 0), 2^depth
  // colour entries for indexed depths, the frame's rows.
  Bytes BmpFile() const {
    const std::uint32_t colours = depth <= 8 ? 1u << depth : 0;
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    Bytes b = {'B', 'M'};
    PutU32(b, offset + Stride() * height);
    PutU32(b, 0);
    PutU32(b, offset);
    PutU32(b, 40);
    PutU32(b, static_cast<std::uint32_t>(width));
    PutU32(b, static_cast<std::uint32_t>(height));
    PutU16(b, 1);
    PutU16(b, static_cast<std::uint32_t>(depth));
    for (int i = 0; i < 6; ++i) PutU32(b, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::uint32_t rgb = i < palette.size() ? palette[i] : (i << 16 | i << 8 | i);
      b.push_back(static_cast<std::uint8_t>(rgb));
      b.push_back(static_cast<std::uint8_t>(rgb >> 8));
      b.push_back(static_cast<std::uint8_t>(rgb >> 16));
      b.push_back(0);
    }
    const Bytes frame = FramePixels();
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
  }
};

// A PCX picture of 2 bits a pixel (4 x 4, one byte a line, every byte a run
// of one): it loads, but no frame holds 2 bits.
inline Bytes TwoBitPcxFile() {
  Bytes pcx(128, 0);
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 2;
  pcx[8] = 3;
  pcx[10] = 3;
  pcx[65] = 1;
  pcx[66] = 1;
  pcx.insert(pcx.end(), 4, 0x1B);
  return pcx;
}
