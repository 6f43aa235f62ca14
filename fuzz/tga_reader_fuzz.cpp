// Feeds arbitrary bytes to the Targa reader and fetches every pixel of what
// it accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_load_fuzz.h"
#include "resio/tga_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The origin setting changes only where rows are placed: the file's own
  // origin, which mirrors right-to-left rows, is the one that does more.
  return FuzzPictureLoadFromMemory([](const std::uint8_t* bytes, std::size_t count,
                                      PictureRecord& picture) { return LoadTargaFromMemory(bytes, count, picture); },
                                   data, size);
}
