// The PNG writer: encodes a palette picture of 1, 4 or 8 bits, with its
// colours exactly as given, or an RGB picture of 8 bits a channel into the
// bytes of a PNG file, through libspng. The frames of a delta or FLI file are
// written this way; the caller writes the bytes through the checked write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resio/delta_file.h"

struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned depth = 0;                 // 1, 4 or 8: palette indexes; 24: red, green, blue
  std::vector<std::uint8_t> palette;  // red, green, blue a colour, at most 2^depth colours
  // `height` rows from the top, each PngRowBytes(width, depth) bytes; indexes
  // of fewer than 8 bits are packed with the leftmost pixel in the high bits.
  std::vector<std::uint8_t> rows;
};

// The bytes of one row: width x depth bits rounded up to whole bytes.
std::size_t PngRowBytes(std::uint32_t width, unsigned depth);

// The picture of a frame buffer of 1, 4, 8 or 24 bits: the colour table's
// 2^depth colours and the rows top row first (a 24-bit frame's blue, green,
// red turned into red, green, blue).
PngPicture PngPictureOfFrame(const Dib& frame);

// Fills `file` with the PNG file of the picture. False, with `file` empty,
// for a picture that does not hold what its size and depth say, or when
// libspng fails (no memory).
bool EncodePng(const PngPicture& picture, std::vector<std::uint8_t>& file);
