/*
 * Rewrites a palette frame in place so that its pixels refer to another frame's colour table. The
 * checks come first, so a refused frame is untouched. A map from old index to new is then built
 * from both tables, each pixel goes through it, and the key's table replaces the frame's last.
 */
#include "convert/palette_remap.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

// Index of pixel x of a row of `depth` bits a pixel, leftmost pixel in the
// most significant bits of a byte.
unsigned PixelIndex(const std::uint8_t* row, int x, unsigned depth) {
  switch (depth) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
    default: return row[x];
  }
}

// Changes only the bits of pixel x, so its neighbours in the byte keep theirs. The index must fit
// the depth: at 4 bits a larger one would spill into the other pixel when x is odd.
void SetPixelIndex(std::uint8_t* row, int x, unsigned depth, unsigned index) {
  switch (depth) {
    case 1: {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
      row[x / 8] = static_cast<std::uint8_t>(index ? row[x / 8] | bit : row[x / 8] & ~bit);
      break;
    }
    case 4: {
      std::uint8_t& byte = row[x / 2];
      byte = x % 2 == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | (index << 4))
                        : static_cast<std::uint8_t>((byte & 0xF0) | index);
      break;
    }
    default: row[x] = static_cast<std::uint8_t>(index); break;
  }
}

}  // namespace

bool RemapToKeyPalette(Dib& frame, const Dib& key) {
  if (!frame.bmi || !key.bmi || !frame.bmp) return false;
  const unsigned depth = DibDepth(frame);
  if ((depth != 1 && depth != 4 && depth != 8) || DibDepth(key) != depth) return false;
  const std::int32_t width = DibWidth(frame);
  const std::int32_t height = DibHeight(frame);
  if (width != DibWidth(key) || height != DibHeight(key) || frame.imageSize != key.imageSize) return false;

  const unsigned colours = DibColourCount(depth);
  std::uint8_t* table = DibColourTable(frame);
  const std::uint8_t* keyTable = DibColourTable(key);
  // The spare bytes count here too: tables that differ only in them still go through the map,
  // where each colour finds an exact match and the result is false.
  if (std::memcmp(table, keyTable, 4u * colours) == 0) return false;

  // Entries are blue, green, red and a spare byte.
  std::array<std::uint8_t, 256> map{};
  std::array<bool, 256> nearest{};
  for (unsigned i = 0; i < colours; ++i) {
    unsigned best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    // A distance of 0 ends the search early, and the strict comparison below keeps the lowest j on
    // a tie.
    for (unsigned j = 0; j < colours && bestDistance != 0; ++j) {
      long distance = 0;
      for (int c = 0; c < 3; ++c) {
        const long difference = long{table[4 * i + c]} - long{keyTable[4 * j + c]};
        distance += difference * difference;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = j;
      }
    }
    map[i] = static_cast<std::uint8_t>(best);
    nearest[i] = bestDistance != 0;
  }

  bool tookNearest = false;
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* row = frame.bmp + static_cast<std::size_t>(r) * frame.stride;
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned index = PixelIndex(row, x, depth);
      // Only indexes that pixels use raise the flag; an unmatched table entry that no pixel refers
      // to does not.
      tookNearest = tookNearest || nearest[index];
      SetPixelIndex(row, x, depth, map[index]);
    }
  }
  std::memcpy(table, keyTable, 4u * colours);
  return tookNearest;
}
