// Feeds arbitrary bytes through the whole front end: detection in its order,
// the chosen reader, and a fetch of every pixel of what is accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "resio/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FilePtr stream(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
  if (!stream) return 0;
  PictureRecord* picture = static_cast<PictureRecord*>(MemAlloc(sizeof(PictureRecord)));
  if (!picture) return 0;
  if (LoadPictureFromStream(stream.get(), *picture)) {
    ColourEntry out{};
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) FetchPixel(out, *picture, x, y);
    }
  } else if (picture->pixels || picture->palette || picture->rgb || picture->bitmap.planes[0]) {
    __builtin_trap();  // a failed load must release every buffer it made
  }
  FreePicture(picture);
  return 0;
}
