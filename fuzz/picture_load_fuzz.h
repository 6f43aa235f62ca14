// The body every picture-reader fuzz target shares: run one load into a fresh
// record, fetch the rows of what it accepts both as rows and pixel by pixel
// (trapping when a row differs from its pixels), and trap if a failed load
// left any buffer behind. A picture of up to kFetchEveryPixel pixels has
// every row fetched; of a larger one (a few bytes of run-length data may
// state a large picture) the first and last rows and rows spread evenly
// between them, about kFetchEveryPixel pixels in all, so that no input costs
// more than a few hundred thousand fetches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resio/picture.h"
#include "resio/picture_rows.h"

inline constexpr std::int64_t kFetchEveryPixel = std::int64_t{1} << 12;

// `load` takes the fresh PictureRecord& and returns the reader's 1 or 0.
template <typename Load>
int FuzzPictureLoad(Load load) {
  PictureRecord* picture = static_cast<PictureRecord*>(MemAlloc(sizeof(PictureRecord)));
  if (!picture) return 0;
  if (load(*picture)) {
    std::vector<std::uint8_t> row(RowLayoutBytes(*picture)), byPixels(row.size());
    const std::int64_t area = std::int64_t{picture->width} * picture->height;
    const int step = area <= kFetchEveryPixel ? 1 : static_cast<int>((area + kFetchEveryPixel - 1) / kFetchEveryPixel);
    for (int y = 0; y < picture->height; ++y) {
      if (y % step != 0 && y != picture->height - 1) continue;
      FetchRow(row.data(), *picture, y);
      FetchRowByPixels(byPixels.data(), *picture, y);
      if (row != byPixels) __builtin_trap();  // the row fetch must give the pixel fetch's pixels
    }
  } else if (picture->pixels || picture->palette || picture->rgb || picture->bitmap.planes[0]) {
    __builtin_trap();  // a failed load must release every buffer it made
  }
  FreePicture(picture);
  return 0;
}

// A target for a reader's load-from-memory entry point.
inline int FuzzPictureLoadFromMemory(int (*loadFromMemory)(const std::uint8_t*, std::size_t, PictureRecord&),
                                     const std::uint8_t* data, std::size_t size) {
  return FuzzPictureLoad([&](PictureRecord& picture) { return loadFromMemory(data, size, picture); });
}
