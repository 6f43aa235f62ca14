// The GIF writer: an animated GIF built frame by frame through giflib, each
// frame a rectangle of palette indexes with its delay, drawn over what the
// frames before it left (nothing is disposed), with the screen's colour
// table or a table of its own. The file is built in memory; the caller
// writes it through the checked write.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct GifFileType;

struct GifFileCloser {
  void operator()(GifFileType* gif) const;
};

// The file being built: the bytes giflib's encoder has written and the
// encoder, which writes into this very record (so a begun one stays where
// it is) and, being declared last, closes before the bytes go.
struct GifEncoding {
  std::vector<std::uint8_t> bytes;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::unique_ptr<GifFileType, GifFileCloser> gif;

  GifEncoding() = default;
  GifEncoding(const GifEncoding&) = delete;
  GifEncoding& operator=(const GifEncoding&) = delete;
};

// A frame's rectangle on the screen, in pixels from the top left corner.
struct GifRectangle {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// Colour tables are red, green, blue a colour, of 2, 4, 8, ... or 256 colours.
//
// Starts a file of the screen size with its colour table. `loop` is the
// loop count of the loop extension that viewers read: 0 for ever, n for n
// repeats after the first showing; -1 writes no loop extension, so the
// animation is shown once. False when giflib fails or a value does not fit
// the format (then `gif` is empty).
bool BeginGif(GifEncoding& gif, std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& colours,
              int loop);

// Adds a frame: `indexes` holds the rectangle's pixels, one byte each, row by
// row from its top; `colours` is the frame's own table, or empty for the
// screen's. `delay` is in hundredths of a second. False when the rectangle
// leaves the screen, an index or table does not fit, or giflib fails.
bool AddGifFrame(GifEncoding& gif, const GifRectangle& rectangle, const std::vector<std::uint8_t>& indexes,
                 const std::vector<std::uint8_t>& colours, std::uint16_t delay);

// Ends the file and moves its bytes to `file`. False when giflib fails.
bool FinishGif(GifEncoding& gif, std::vector<std::uint8_t>& file);
