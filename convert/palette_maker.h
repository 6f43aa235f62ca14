// The palette maker: one palette of at most 256 colours for a whole
// sequence of true-colour pictures, for the outputs that hold palette
// frames (FLI, FLC, GIF, an 8-bit delta file), and the remap of each
// picture to it. The palette comes from libimagequant, fed with every
// picture or an even sample of a long sequence; a sequence of at most 256
// colours keeps exactly its own colours. The remap takes each pixel's
// nearest colour (the smallest sum of squared red, green and blue
// differences), or dithers with Floyd-Steinberg error diffusion. Pixels
// that kept their colour since the picture before keep that picture's
// index too, so dithering does not crawl over still areas and the deltas
// stay small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resio/delta_file.h"

enum class Dithering { None, FloydSteinberg };

// The palette of a sequence: red, green, blue a colour.
struct SequencePalette {
  std::vector<std::uint8_t> colours;  // 3 x count bytes, count 1 to 256
  std::size_t Count() const { return colours.size() / 3; }
};

// Gathers the colours of the pictures a palette is made from and makes it.
// Pictures are 24-bit frame buffers of one size.
class PaletteMaker {
 public:
  PaletteMaker();
  ~PaletteMaker();
  PaletteMaker(const PaletteMaker&) = delete;
  PaletteMaker& operator=(const PaletteMaker&) = delete;

  // Adds a picture's colours; false when it is not a 24-bit frame buffer
  // or libimagequant refuses it.
  bool Add(const Dib& picture);
  // Makes the palette of every picture added, at most `colours` (2 to 256)
  // entries; false (with the reason in `error`) when nothing was added or
  // libimagequant fails.
  bool Make(int colours, SequencePalette& palette, std::string& error);

 private:
  struct State;
  State* state_;
};

// Which of `count` pictures an even sample of at most `most` takes: all of
// them when there are no more, else `most` positions spread evenly from the
// first to the last.
std::vector<std::size_t> EvenSample(std::size_t count, std::size_t most);

// The pictures a palette maker takes at most before it samples a sequence.
inline constexpr std::size_t kPaletteSamplePictures = 24;

// Turns a 24-bit frame buffer into a new 8-bit one in `indexed` with the
// palette as its colour table (entries past the palette's count black).
// `previous` and `previousIndexed`, when given, are the picture before and
// what it became: a pixel of the same colour there keeps its index. False
// when a frame is not of the kind and size the remap needs, or no memory.
bool RemapToPalette(const Dib& picture, const SequencePalette& palette, Dithering dithering, Dib& indexed,
                    const Dib* previous = nullptr, const Dib* previousIndexed = nullptr);

class SharedNearest;

// A sequence's palette with one table of nearest colours for every remap
// to it, on any thread: the pictures of a sequence share most colours.
class SequenceRemapper {
 public:
  explicit SequenceRemapper(SequencePalette palette);
  ~SequenceRemapper();
  SequenceRemapper(const SequenceRemapper&) = delete;
  SequenceRemapper& operator=(const SequenceRemapper&) = delete;

  const SequencePalette& Palette() const { return palette_; }
  // RemapToPalette with this palette.
  bool Remap(const Dib& picture, Dithering dithering, Dib& indexed, const Dib* previous = nullptr,
             const Dib* previousIndexed = nullptr) const;

 private:
  SequencePalette palette_;
  std::unique_ptr<SharedNearest> shared_;
};

// Remaps a whole sequence into `indexed` (one frame a picture, in order).
// Undithered, each picture is remapped on its own on one of `jobs` threads,
// which claim the pictures one by one through an ordered queue; dithered,
// each picture needs what the one before became, so they are remapped in
// order. False when a picture could not be remapped.
bool RemapSequence(const std::vector<const Dib*>& pictures, const SequencePalette& palette, Dithering dithering,
                   int jobs, std::vector<Dib>& indexed);
