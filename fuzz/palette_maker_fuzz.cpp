// Fuzz target of the palette maker: one or two small true-colour pictures
// from the input, a palette of at most the input's number of colours, and
// both remaps. Every pixel must take an entry of the palette; a sequence of
// no more colours than the palette holds must come back exactly. Any
// failure stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "convert/palette_maker.h"
#include "fuzz/input_bytes.h"

namespace {

std::uint32_t Colour(const std::uint8_t* bgr) { return std::uint32_t{bgr[2]} << 16 | bgr[1] << 8 | bgr[0]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputBytes in{data, size};
  // At most 32 x 16 pixels: each one not met before is looked up among up
  // to 256 entries, twice (with and without dithering).
  const int width = 1 + in.Next() % 32;
  const int height = 1 + in.Next() % 16;
  const int count = 1 + in.Next() % 2;
  const int colours = 2 + in.Next() % 255;
  // Colours come from a small table of the input's, so that few-colour
  // pictures are common.
  const int tableSize = 1 + in.Next();
  std::vector<std::uint32_t> table;
  for (int i = 0; i < tableSize; ++i)
    table.push_back(std::uint32_t{in.Next()} << 16 | std::uint32_t{in.Next()} << 8 | in.Next());
  std::vector<Dib> pictures(static_cast<std::size_t>(count));
  std::set<std::uint32_t> distinct;
  for (Dib& picture : pictures) {
    if (!AllocateDib(picture, width, height, 24)) return 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = table[in.Next() % table.size()];
        std::uint8_t* p = picture.bmp + static_cast<std::size_t>(y) * picture.stride + 3 * x;
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
        distinct.insert(c);
      }
  }
  PaletteMaker maker;
  for (const Dib& picture : pictures)
    if (!maker.Add(picture)) std::abort();
  SequencePalette palette;
  std::string error;
  if (!maker.Make(colours, palette, error)) std::abort();
  if (palette.Count() < 1 || palette.Count() > static_cast<std::size_t>(colours)) std::abort();
  const bool exact = distinct.size() <= static_cast<std::size_t>(colours);
  if (exact && palette.Count() != distinct.size()) std::abort();
  for (const Dithering dithering : {Dithering::None, Dithering::FloydSteinberg}) {
    std::vector<const Dib*> all;
    for (const Dib& p : pictures) all.push_back(&p);
    std::vector<Dib> indexed;
    if (!RemapSequence(all, palette, dithering, 2, indexed)) std::abort();
    for (std::size_t n = 0; n < pictures.size(); ++n) {
      const std::uint8_t* entries = DibColourTable(indexed[n]);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const std::uint8_t index = indexed[n].bmp[static_cast<std::size_t>(y) * indexed[n].stride + x];
          if (index >= palette.Count()) std::abort();
          if (exact && Colour(entries + 4 * index) !=
                           Colour(pictures[n].bmp + static_cast<std::size_t>(y) * pictures[n].stride + 3 * x))
            std::abort();
        }
    }
  }
  return 0;
}
