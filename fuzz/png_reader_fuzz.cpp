// Feeds arbitrary bytes to the PNG reader and fetches every pixel of what it
// accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_load_fuzz.h"
#include "resio/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzPictureLoadFromMemory(LoadPngFromMemory, data, size);
}
