// Feeds arbitrary bytes to the Pcx reader and fetches every pixel of what
// it accepts.
#include <cstddef>
#include <cstdint>

#include "resio/pcx_reader.h"
#include "resio/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PictureRecord* picture = static_cast<PictureRecord*>(MemAlloc(sizeof(PictureRecord)));
  if (!picture) return 0;
  if (LoadPcxFromMemory(data, size, *picture)) {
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
