// Feeds arbitrary bytes to the Pcx reader and fetches every pixel of what
// it accepts.
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_load_fuzz.h"
#include "resio/pcx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzPictureLoadFromMemory(LoadPcxFromMemory, data, size);
}
