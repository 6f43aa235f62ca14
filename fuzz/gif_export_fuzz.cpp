// Writes small frames made from the input (fuzz/writer_fuzz.h) as a delta
// file, as the conversion run does, exports that file as an animated
// GIF as dlt export does, and decodes the GIF with giflib: drawn one over
// the other, its frames must show the colours of every frame written, one
// GIF frame each, each shown for the delay asked for.
#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "apps/dlt/animation_frames.h"
#include "apps/dlt/gif_export.h"
#include "fuzz/writer_fuzz.h"

namespace {

struct GifBytes {
  const std::vector<std::uint8_t>* file;
  std::size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* into, int length) {
  auto& source = *static_cast<GifBytes*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(length), source.file->size() - source.at);
  std::memcpy(into, source.file->data() + source.at, n);
  source.at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// The shown pictures of a GIF, red, green, blue a pixel, top row first:
// each frame drawn over the one before without disposal, as written.
std::vector<std::vector<std::uint8_t>> DecodeGif(const std::vector<std::uint8_t>& file, int width, int height,
                                                 std::uint16_t delay) {
  GifBytes source{&file};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGifBytes, &error));
  if (!gif || DGifSlurp(gif.get()) != GIF_OK) __builtin_trap();
  if (gif->SWidth != width || gif->SHeight != height) __builtin_trap();
  std::vector<std::vector<std::uint8_t>> shown;
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(width) * height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    if (!map || d.Interlace || d.Left + d.Width > width || d.Top + d.Height > height ||
        DGifSavedExtensionToGCB(gif.get(), i, &control) != GIF_OK || control.DelayTime != delay ||
        control.TransparentColor != NO_TRANSPARENT_COLOR) {
      __builtin_trap();
    }
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        if (index >= map->ColorCount) __builtin_trap();
        std::uint8_t* p = &screen[(static_cast<std::size_t>(d.Top + y) * width + d.Left + x) * 3];
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
      }
    shown.push_back(screen);
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static FuzzMemoryFile file("gif_export_fuzz");
  // The file kinds exported, one a line, with how many of every 32 inputs
  // write each and the most frames they write. FLI frames are always 320 x
  // 200 and cost the export a hundred times a small delta frame: FLI files
  // are left to the FLI writer's target and the export tests. Three frames
  // (the first, one step and the closing delta back to the first) reach every
  // step of the export; more only repeat them and slow each input.
  struct Kind {
    OutputKind type;
    FuzzFrameKind frames;
    unsigned share;
    unsigned maxFrames;
  };
  static constexpr Kind kKinds[] = {{OutputKind::ByteDelta, FuzzFrameKind::PaletteDelta, 11, 3},
                                    {OutputKind::WordDelta, FuzzFrameKind::PaletteDelta, 11, 3},
                                    {OutputKind::DWordDelta, FuzzFrameKind::PaletteDelta, 10, 3}};
  unsigned pick = data[0] % 32;
  const Kind* kind = kKinds;
  while (pick >= kind->share) pick -= (kind++)->share;
  const OutputKind type = kind->type;
  const unsigned delayMs = data[1] * 10u + data[1] % 10;
  const std::vector<Dib> frames = FuzzFrames(data + 2, size - 2, kind->frames, kind->maxFrames);
  {
    FilePtr out = file.Reopen();
    if (frames.empty() || !out) return 0;
    if (!FuzzWriteAnimation(type, frames, out.get())) __builtin_trap();
  }

  // The colours of every frame written (an FLI file keeps 6 bits a
  // channel), and the GIF of the file.
  std::vector<std::vector<std::uint8_t>> expected;
  for (const Dib& frame : frames) {
    expected.push_back(FrameRgb(frame));
    if (type == OutputKind::Fli)
      for (std::uint8_t& channel : expected.back()) channel &= 0xFC;
  }
  AnimationFrames animation;
  if (!OpenAnimation("gif_export_fuzz", file.Name(), animation)) __builtin_trap();
  const int width = DibWidth(animation.frame), height = DibHeight(animation.frame);
  const std::uint16_t delay = GifDelay(delayMs);
  std::vector<std::uint8_t> gif;
  if (BuildGif(
          "gif_export_fuzz", file.Name(), animation, delay, 0, [&] { return &animation.frame; },
          [](long long, long long) { return true; }, gif) != GifExport::Written) {
    __builtin_trap();
  }
  if (DecodeGif(gif, width, height, delay) != expected) __builtin_trap();
  return 0;
}
