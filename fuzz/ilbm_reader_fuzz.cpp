// Feeds arbitrary bytes to the Ilbm reader and fetches every pixel of what
// it accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_load_fuzz.h"
#include "resio/ilbm_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzPictureLoadFromMemory(LoadIlbmFromMemory, data, size);
}
