// Writes small frames made from the input (fuzz/writer_fuzz.h) as a delta
// file of the record unit the first byte picks, through the run's frame sink,
// and reads it back through the delta file reader: the key frame and every
// frame after it, the closing delta back to the first frame included, must
// come back bit for bit, colour table and row padding included.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/output_kinds.h"
#include "fuzz/writer_fuzz.h"
#include "resio/delta_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static FuzzMemoryFile file("delta_writer_fuzz");
  const int type = data[0] % 3;
  const std::vector<Dib> frames = FuzzFrames(data + 1, size - 1, FuzzFrameKind::Delta);
  FilePtr out = file.Reopen();
  if (frames.empty() || !out) return 0;
  if (!FuzzWriteAnimation(static_cast<OutputKind>(type), frames, out.get()))
    __builtin_trap();  // frames the run makes are always written

  std::rewind(out.get());
  DeltaFileContents contents;
  if (LoadDeltaContents(out.get(), KeyFrameDepths::PlayerDepths, contents) != DeltaFileRead::Ok) __builtin_trap();
  static constexpr unsigned kUnits[] = {1, 2, 4};
  if (DeltaUnitSize(contents.header.deltaType) != kUnits[type]) __builtin_trap();
  if (!FuzzSameFrame(contents.keyFrame, frames[0])) __builtin_trap();
  const unsigned unit = DeltaUnitSize(contents.header.deltaType);
  for (std::size_t k = 1; k <= frames.size(); ++k) {
    if (ApplyDeltaFrame(contents.stream, contents.keyFrame, unit) != DeltaApply::FrameDone) __builtin_trap();
    if (!FuzzSameFrame(contents.keyFrame, frames[k % frames.size()])) __builtin_trap();
  }
  if (ApplyDeltaFrame(contents.stream, contents.keyFrame, unit) != DeltaApply::StreamEnd) __builtin_trap();
  return 0;
}
