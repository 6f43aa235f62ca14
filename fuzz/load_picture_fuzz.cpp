// Feeds arbitrary bytes through the whole front end: detection in its order,
// the chosen reader, and a fetch of every pixel of what is accepted.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/picture_area.h"
#include "fuzz/picture_load_fuzz.h"
#include "resio/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || FuzzBmpTooLarge(data, size)) return 0;
  FilePtr stream(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
  if (!stream) return 0;
  return FuzzPictureLoad([&](PictureRecord& picture) { return LoadPictureFromStream(stream.get(), picture); });
}
