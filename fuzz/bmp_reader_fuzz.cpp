// Feeds arbitrary bytes to the Bmp reader and fetches every pixel of what
// it accepts. The rows of run-length data are held to the plain decoding
// of the same data, a byte at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/picture_area.h"
#include "fuzz/picture_load_fuzz.h"
#include "resio/bmp_reader.h"
#include "resio/byte_reader.h"

// The largest run-length picture whose rows are compared, in bytes: the
// plain decoding stores byte by byte under the fuzzer's instrumentation and
// would cost larger ones many times the load, while 4 KB of rows already
// take every kind of command across several rows.
constexpr std::uint64_t kCompareRowsUpTo = std::uint64_t{1} << 12;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FuzzBmpTooLarge(data, size)) return 0;
  return FuzzPictureLoad([&](PictureRecord& picture) {
    if (!LoadBmpFromMemory(data, size, picture)) return 0;
    const std::uint64_t total = std::uint64_t{picture.bitmap.rowBytes} * static_cast<std::uint64_t>(picture.height);
    if (picture.mode == 1 && total <= kCompareRowsUpTo) {
      // A loaded picture has its whole header, and its run-length data
      // inside the file.
      const std::uint32_t dataOffset = LoadU32LE(data + 10);
      std::vector<std::uint8_t> expected(static_cast<std::size_t>(total), 0);
      PictureRecord plain = picture;
      plain.pixels = expected.data();
      DecodeBmpRle8Plain(data + dataOffset, picture.packedSize, plain);
      if (std::memcmp(expected.data(), picture.pixels, expected.size()) != 0) __builtin_trap();
    }
    return 1;
  });
}
