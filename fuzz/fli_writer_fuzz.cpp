// Writes 320 x 200 frames made from the input (fuzz/writer_fuzz.h) as an
// FLI file, as the conversion run does, and reads it back through the FLI
// reader: the first frame, every later one and the ring frame back to the
// first must come back pixel for pixel, the colours at the 6 bits a channel
// the file stores.
//
// Every frame is the format's 320 x 200, so each costs as much as the
// largest frame of the other writers' targets: an input writes one or two
// frames and the ring frame, which reach the first frame, a change, a held
// frame and the ring frame back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/writer_fuzz.h"
#include "resio/fli_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMemoryFile file("fli_writer_fuzz");
  static QuietHost host;
  const std::vector<Dib> frames = FuzzFrames(data, size, FuzzFrameKind::Fli, 2);
  FilePtr out = file.Reopen();
  if (frames.empty() || !out) return 0;
  if (!FuzzWriteAnimation(OutputKind::Fli, frames, out.get()))
    __builtin_trap();  // frames the run makes are always written

  std::rewind(out.get());
  FliAnimation animation;
  if (ReadFli(&host, out.get(), animation) != 1) __builtin_trap();
  const Dib& shown = *animation.dib;
  if (shown.imageSize != frames[0].imageSize) __builtin_trap();
  const std::uint8_t* colours = DibColourTable(shown);
  const std::uint8_t* source = DibColourTable(frames[0]);
  for (int i = 0; i < 1024; ++i)
    if (colours[i] != (source[i] & 0xFC)) __builtin_trap();
  if (std::memcmp(shown.bmp, frames[0].bmp, shown.imageSize) != 0) __builtin_trap();
  DirtyRect dirty;
  SetEmptyDirtyRect(dirty, shown);
  std::size_t k = 1;
  for (; DecodeFliFrame(*animation.dib, animation.frames, dirty); ++k)
    if (k > frames.size() || std::memcmp(shown.bmp, frames[k % frames.size()].bmp, shown.imageSize) != 0)
      __builtin_trap();
  if (k != frames.size() + 1) __builtin_trap();  // every later frame and the ring frame
  return 0;
}
