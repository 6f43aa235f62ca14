// Fuzz target of the FLC coder: a few small frames made from the input
// (sizes, pixels with runs, palettes that change) are coded as a whole FLC
// and read back by the player's reader, which must give exactly the frames
// packed, the ring frame the first again. Any difference stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/flc_chunks.h"
#include "fuzz/input_bytes.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"
#include "tests/quiet_host.h"

namespace {

bool SameFrame(const Dib& dib, const std::vector<std::uint8_t>& pixels, const FlcPalette& palette, int width,
               int height) {
  const std::uint8_t* table = DibColourTable(dib);
  for (int i = 0; i < 256; ++i)
    if (table[4 * i + 2] != palette[3 * i] || table[4 * i + 1] != palette[3 * i + 1] ||
        table[4 * i] != palette[3 * i + 2])
      return false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(height - 1 - y) * dib.stride;
    if (std::memcmp(row, pixels.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width)) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputBytes in{data, size};
  const int width = 1 + in.Next() % 96;
  const int height = 1 + in.Next() % 24;
  const int count = 1 + in.Next() % 4;
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<FlcPalette> palettes;
  FlcPalette palette{};
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 5 + 3);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height, 0);
  for (int n = 0; n < count; ++n) {
    // Runs of the input's bytes over the frame before: (skip, length, value).
    const int strokes = in.Next() % 16;
    std::size_t at = 0;
    for (int s = 0; s < strokes; ++s) {
      at += in.Next();
      const int length = 1 + in.Next() % 64;
      const std::uint8_t value = in.Next();
      const bool literal = value & 1;
      for (int k = 0; k < length && at < picture.size(); ++k, ++at) picture[at] = literal ? in.Next() : value;
    }
    const int changes = in.Next() % 4;
    for (int c = 0; c < changes; ++c) palette[in.Next() * 3 % 768] = in.Next();
    pictures.push_back(picture);
    palettes.push_back(palette);
  }

  std::vector<IndexedRows> rows;
  for (const auto& p : pictures) rows.push_back(IndexedRows{p.data(), width, width, height});
  std::vector<std::uint8_t> file = EncodeFlcAnimation(rows, palettes);

  static QuietHost host;
  FilePtr stream(fmemopen(file.data(), file.size(), "rb"));
  if (!stream) return 0;
  FliAnimation animation;
  if (!ReadFli(&host, stream.get(), animation)) std::abort();
  if (!SameFrame(*animation.dib, pictures[0], palettes[0], width, height)) std::abort();
  DirtyRect dirtyRect;
  SetEmptyDirtyRect(dirtyRect, *animation.dib);
  for (int n = 1; n <= count; ++n) {
    if (!DecodeFliFrame(*animation.dib, animation.frames, dirtyRect)) std::abort();
    const int k = n % count;
    if (!SameFrame(*animation.dib, pictures[k], palettes[k], width, height)) std::abort();
  }
  if (DecodeFliFrame(*animation.dib, animation.frames, dirtyRect)) std::abort();  // nothing after the ring frame
  return 0;
}
