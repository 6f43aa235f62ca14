// Feeds any bytes to the chunk walk and to the whole delta-file reading
// (key frame, delta stream, and every frame applied to the key frame): none
// of it may read or write outside its buffers, loop or seek backwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "resio/checked_write.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"

namespace {

FilePtr OpenBytes(std::vector<std::uint8_t>& bytes) {
  // fmemopen refuses an empty buffer; one byte past the data is never read.
  bytes.push_back(0);
  return FilePtr(fmemopen(bytes.data(), bytes.size() - 1, "rb"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how the plain walk's handler reads each chunk.
  const std::uint8_t mode = data[0];
  std::vector<std::uint8_t> bytes(data + 1, data + size);

  {
    std::vector<std::uint8_t> copy = bytes;
    FilePtr file = OpenBytes(copy);
    if (!file) return 0;
    int chunks = 0;
    const HunkHandler handler = [&](std::FILE* stream, HunkHeader& header, HunkState& state) {
      ++chunks;
      if ((mode & 3) == 0) return SkipToNextHunk(header, stream, state);
      // Read part of the chunk, all of it, or a little past it, through a
      // small buffer: a size may claim far more than the file holds, and
      // the reading ends at the end of the file.
      std::uint64_t want = static_cast<std::uint64_t>(header.size);
      if ((mode & 3) == 1) want /= 2;
      if ((mode & 3) == 3) want += 3;
      std::uint8_t piece[4096];
      while (want > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(want, sizeof piece));
        const std::size_t got = std::fread(piece, 1, step, stream);
        want -= got;
        if (got < step) break;
      }
      return (mode & 4) && chunks > 3 ? 0 : 1;
    };
    HunkState state{};
    WalkHunks(file.get(), handler, state);
  }

  FilePtr file = OpenBytes(bytes);
  if (!file) return 0;
  DeltaFileContents contents;
  const KeyFrameDepths depths = (mode & 8) ? KeyFrameDepths::EightBitOnly : KeyFrameDepths::PlayerDepths;
  const DeltaFileRead read = LoadDeltaContents(file.get(), depths, contents);
  if (read == DeltaFileRead::Ok) {
    const unsigned unit = DeltaUnitSize(contents.header.deltaType);
    if (unit) {
      // Every frame consumes at least its terminator, so this ends.
      while (ApplyDeltaFrame(contents.stream, contents.keyFrame, unit) == DeltaApply::FrameDone) {
      }
    }
  }
  return 0;
}
