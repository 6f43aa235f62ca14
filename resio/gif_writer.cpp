/*
 * Builds an animated GIF in memory with giflib. BeginGif opens an encoder whose output lands in
 * the encoding's byte vector and writes the screen, the global colours and an optional loop count;
 * AddGifFrame then appends one rectangle of colour indexes per call, and FinishGif closes the
 * encoder and hands the bytes over. The encoder keeps a pointer to the GifEncoding, so that object
 * must stay at the same address from BeginGif until the encoder is closed.
 */
#include "resio/gif_writer.h"

#include <gif_lib.h>

#include <cstring>

namespace {

// giflib writes through this function; its user data is the encoding.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* encoding = static_cast<GifEncoding*>(gif->UserData);
  if (length <= 0) return 0;
  encoding->bytes.insert(encoding->bytes.end(), data, data + length);
  return length;
}

struct ColourMapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, ColourMapFreer>;

// A giflib colour map of the table, or null when its size is not a power of
// two from 2 to 256.
ColourMap MakeColourMap(const std::vector<std::uint8_t>& colours) {
  const std::size_t count = colours.size() / 3;
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
  // refused.
  if (colours.size() % 3 != 0 || count < 2 || count > 256 || (count & (count - 1)) != 0) return ColourMap();
  std::vector<GifColorType> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].Red = colours[3 * i];
    entries[i].Green = colours[3 * i + 1];
    entries[i].Blue = colours[3 * i + 2];
  }
  return ColourMap(GifMakeMapObject(static_cast<int>(count), entries.data()));
}

// The loop extension that viewers read: "NETSCAPE2.0", then sub-block 1
// with the number of repeats (0 for ever), low byte first.
bool PutLoopExtension(GifFileType* gif, unsigned repeats) {
  static const char kApplication[] = "NETSCAPE2.0";
  // 300 repeats become the bytes 1, 44, 1, since 300 = 1 * 256 + 44.
  const GifByteType count[3] = {1, static_cast<GifByteType>(repeats & 0xFF), static_cast<GifByteType>(repeats >> 8)};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kApplication) == GIF_OK && EGifPutExtensionBlock(gif, 3, count) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

}  // namespace

void GifFileCloser::operator()(GifFileType* gif) const {
  int error = 0;
  EGifCloseFile(gif, &error);
}

bool BeginGif(GifEncoding& gif, std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t>& colours,
              int loop) {
  // Closing an encoder still open writes its last bytes through AppendBytes, so this must come
  // before the clear or they would start the new file.
  gif.gif.reset();
  gif.bytes.clear();
  gif.width = width;
  gif.height = height;
  const ColourMap map = MakeColourMap(colours);
  // A loop of -1 leaves the extension out; 65535 is the most its two bytes hold.
  if (!map || width < 1 || height < 1 || loop < -1 || loop > 65535) return false;
  int error = 0;
  gif.gif.reset(EGifOpen(&gif, AppendBytes, &error));
  if (!gif.gif) return false;
  GifFileType* file = gif.gif.get();
  // Delays and the loop extension need the 1989 version of the format.
  EGifSetGifVersion(file, true);
  const bool begun = EGifPutScreenDesc(file, width, height, map->BitsPerPixel, 0, map.get()) == GIF_OK &&
                     (loop < 0 || PutLoopExtension(file, static_cast<unsigned>(loop)));
  if (!begun) gif.gif.reset();
  return begun;
}

bool AddGifFrame(GifEncoding& gif, const GifRectangle& rectangle, const std::vector<std::uint8_t>& indexes,
                 const std::vector<std::uint8_t>& colours, std::uint16_t delay) {
  if (!gif.gif || rectangle.width < 1 || rectangle.height < 1 || rectangle.left + rectangle.width > gif.width ||
      rectangle.top + rectangle.height > gif.height ||
      indexes.size() != std::size_t{rectangle.width} * rectangle.height) {
    return false;
  }
  GifFileType* file = gif.gif.get();
  ColourMap local;
  // An empty table means the frame uses the global colours.
  if (!colours.empty() && !(local = MakeColourMap(colours))) return false;
  const int colourCount = local ? local->ColorCount : file->SColorMap->ColorCount;
  // Checked before anything is written, so a refused frame adds no bytes. With 4 colours, indexes
  // 0 to 3 pass.
  for (std::uint8_t index : indexes) {
    if (index >= colourCount) return false;
  }
  // The picture stays in place after its delay, in hundredths of a second, so a later frame need
  // only cover what changed.
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) return false;
  if (EGifPutImageDesc(file, rectangle.left, rectangle.top, rectangle.width, rectangle.height, false, local.get()) !=
      GIF_OK) {
    return false;
  }
  // giflib takes a row it may not change as a writable pointer.
  std::vector<GifPixelType> row(rectangle.width);
  for (std::size_t y = 0; y < rectangle.height; ++y) {
    std::memcpy(row.data(), indexes.data() + y * rectangle.width, rectangle.width);
    if (EGifPutLine(file, row.data(), rectangle.width) != GIF_OK) return false;
  }
  return true;
}

bool FinishGif(GifEncoding& gif, std::vector<std::uint8_t>& file) {
  file.clear();
  if (!gif.gif) return false;
  int error = 0;
  // release() keeps the deleter from closing the encoder again. The close also writes the trailer,
  // so the bytes are complete only after it.
  const bool closed = EGifCloseFile(gif.gif.release(), &error) == GIF_OK;
  if (closed) file = std::move(gif.bytes);
  gif.bytes.clear();
  return closed;
}
