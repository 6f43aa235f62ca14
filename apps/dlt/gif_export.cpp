/*
 * Encodes the first frame whole and each later one as the rectangle that differs from the picture
 * before it. BuildGif asks storedFrame for a picture after each decoded frame, compares its RGB
 * form with `shown`, cuts the indexes to the rectangle and then reports through frameDone. Colours
 * are compared instead of indexes because palettes may change between frames, giving one index two
 * colours.
 */
#include "apps/dlt/gif_export.h"

#include <cstring>

#include "resio/gif_writer.h"

namespace {

// The smallest rectangle holding every pixel whose colour differs between
// the two pictures (red, green, blue a pixel); a single pixel at the top
// left when none does, since a GIF frame cannot be empty.
GifRectangle ChangedRectangle(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                              int width, int height) {
  // The starting values describe an empty rectangle. Each differing row is searched only outside
  // the columns already covered: after a row that differs from 3 to 6 in a width of 10, the next
  // looks at 0 to 2 and 9 down to 7. The final width is 6 - 3 + 1 = 4.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = before.data() + static_cast<std::size_t>(y) * width * 3;
    const std::uint8_t* b = after.data() + static_cast<std::size_t>(y) * width * 3;
    if (std::memcmp(a, b, static_cast<std::size_t>(width) * 3) == 0) continue;
    if (top == height) top = y;
    bottom = y;
    for (int x = 0; x < left; ++x)
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
        left = x;
        break;
      }
    for (int x = width - 1; x > right; --x)
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
        right = x;
        break;
      }
  }
  // No row differed, so left and right still hold their starting values and must not be used.
  if (bottom < 0) return GifRectangle{0, 0, 1, 1};
  return GifRectangle{static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                      static_cast<std::uint16_t>(right - left + 1), static_cast<std::uint16_t>(bottom - top + 1)};
}

std::vector<std::uint8_t> RectangleIndexes(const std::vector<std::uint8_t>& indexes, int width,
                                           const GifRectangle& rectangle) {
  std::vector<std::uint8_t> part;
  part.reserve(std::size_t{rectangle.width} * rectangle.height);
  for (int y = rectangle.top; y < rectangle.top + rectangle.height; ++y) {
    const std::uint8_t* row = indexes.data() + static_cast<std::size_t>(y) * width + rectangle.left;
    part.insert(part.end(), row, row + rectangle.width);
  }
  return part;
}

}  // namespace

// Adding 5 before the division rounds to the nearest: 44 ms give 4 hundredths, 45 ms give 5.
// Larger results are held at 65535 so that the cast cannot wrap.
std::uint16_t GifDelay(unsigned milliseconds) {
  const unsigned hundredths = (milliseconds + 5) / 10;
  return static_cast<std::uint16_t>(hundredths > 65535 ? 65535 : hundredths);
}

GifExport BuildGif(const std::string& command, const std::string& name, AnimationFrames& animation, std::uint16_t delay,
                   int loop, const std::function<const Dib*()>& storedFrame,
                   const std::function<bool(long long frames, long long bytes)>& frameDone,
                   std::vector<std::uint8_t>& file) {
  const int width = DibWidth(animation.frame);
  const int height = DibHeight(animation.frame);
  // Must come before the casts to 16 bits below, which would silently shorten a larger side.
  if (width > 65535 || height > 65535) return GifExport::EncoderFailed;
  const Dib* frame = storedFrame();
  if (!frame || !frame->bmi) return GifExport::NoMemory;
  if (DibDepth(*frame) > 8) return GifExport::EncoderFailed;
  const std::vector<std::uint8_t> screenColours = FrameColours(*frame);
  GifEncoding gif;
  std::vector<std::uint8_t> shown = FrameRgb(*frame);
  if (!BeginGif(gif, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), screenColours, loop) ||
      !AddGifFrame(gif, GifRectangle{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)},
                   FrameIndexes(*frame), {}, delay)) {
    return GifExport::EncoderFailed;
  }
  long long frames = 1;
  if (!frameDone(frames, static_cast<long long>(gif.bytes.size()))) return GifExport::Stopped;
  NextFrame next;
  while ((next = NextAnimationFrame(command, name, animation)) == NextFrame::Decoded) {
    frame = storedFrame();
    if (!frame || !frame->bmi) return GifExport::NoMemory;
    std::vector<std::uint8_t> now = FrameRgb(*frame);
    const GifRectangle changed = ChangedRectangle(shown, now, width, height);
    std::vector<std::uint8_t> colours = FrameColours(*frame);
    // An empty table makes the frame use the file's colour table, so a local one is stored only
    // where the colours differ.
    if (colours == screenColours) colours.clear();
    if (!AddGifFrame(gif, changed, RectangleIndexes(FrameIndexes(*frame), width, changed), colours, delay))
      return GifExport::EncoderFailed;
    // The next rectangle is measured against this full picture, so it must be replaced after every
    // added frame.
    shown = std::move(now);
    if (!frameDone(++frames, static_cast<long long>(gif.bytes.size()))) return GifExport::Stopped;
  }
  // The loop also ends at the normal end of the animation; only a failed decoding discards the
  // frames gathered. `file` is not touched before FinishGif, so every earlier return leaves it as
  // the caller passed it.
  if (next == NextFrame::Failed) return GifExport::FrameFailed;
  return FinishGif(gif, file) ? GifExport::Written : GifExport::EncoderFailed;
}
