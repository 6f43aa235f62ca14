// Playback speed of the player: every frame of a long 1920 x 1080 delta file
// decoded in place as a pass does (each delta type), and presenting 1920 x
// 1080 frames into the device bitmap on both display kinds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "exec/host.h"
#include "player/delta_player.h"
#include "player/player_state.h"
#include "player/presentation.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "tests/quiet_host.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The number of deltas, the closing one included; the key frame comes on top of them.
constexpr int kFrames = 120;

// Counts frames and never stops a pass.
class CountingPlayback : public PlaybackObserver {
 public:
  // Never reset, so it adds up the frames of all passes for the items-per-second figure. The
  // first-frame call is not counted.
  std::int64_t frames = 0;
  int PresentFrame(std::uint32_t) override { return ++frames, 1; }
  int PresentFliFrame() override { return ++frames, 1; }
  int PresentFirstFrame() override { return 1; }
  int RecreateFrameBitmap() override { return 1; }
};

// Frame k of a rendered-looking sequence: a still background with a moving
// block and a band of changing lines, as the renderer's animations change a
// part of the picture from frame to frame.
void PaintFrame(Dib& dib, int k) {
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = dib.bmp + static_cast<std::size_t>(y) * dib.stride;
    // The background stays within 0 to 63, apart from the block's values of 200 to 249 and the 255
    // of the scattered pixels.
    for (int x = 0; x < kWidth; ++x) row[x] = static_cast<std::uint8_t>((x / 8 + y / 8) & 0x3F);
  }
  // The remainder keeps the 300 x 200 block inside the frame: left is at most 1619, so the block
  // ends by column 1919. Frame 120 would give left 1560 and top 840.
  int left = (k * 13) % (kWidth - 300);
  int top = (k * 7) % (kHeight - 200);
  for (int y = top; y < top + 200; ++y)
    std::memset(dib.bmp + static_cast<std::size_t>(y) * dib.stride + left, 200 + k % 50, 300);
  // One pixel in every ninth row, moving 31 columns a frame and wrapping at the right edge, gives
  // small changes scattered over the picture.
  for (int y = 0; y < kHeight; y += 9) dib.bmp[static_cast<std::size_t>(y) * dib.stride + (k * 31 + y) % kWidth] = 255;
}

// Writes the key frame and kFrames deltas to a file in the temporary folder and returns its path.
// The delta type is part of the name, so the three types do not overwrite each other's files.
std::string WriteLongDeltaFile(std::uint32_t type) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("player_bench_" + std::to_string(type) + ".dlt")).string();
  QuietHost host;
  // Two frames are enough: each delta needs only its predecessor, and the slots swap roles at each
  // step.
  std::vector<Dib> frameSlots(2);
  AllocateDib(frameSlots[0], kWidth, kHeight, 8);
  AllocateDib(frameSlots[1], kWidth, kHeight, 8);
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* entry = DibColourTable(frameSlots[0]) + 4 * i;
    entry[0] = static_cast<std::uint8_t>(i);
    entry[1] = static_cast<std::uint8_t>(255 - i);
    entry[2] = static_cast<std::uint8_t>(i * 3);
  }
  // 256 entries of four bytes; both slots carry the same colours.
  std::memcpy(DibColourTable(frameSlots[1]), DibColourTable(frameSlots[0]), 1024);
  ConverterBoxes observer(host);
  ConverterState run;
  run.output.reset(std::fopen(path.c_str(), "w+b"));
  std::FILE* out = run.output.get();
  OutputBlock chunk;
  HunkState form{};
  BeginForm(form, out, kIdForm);
  PaintFrame(frameSlots[0], 0);
  WriteVersionChunk(out);
  WriteHeaderChunk(out, type, frameSlots[0]);
  WritePaletteChunk(out, frameSlots[0]);
  WriteKeyFrameChunk(out, frameSlots[0]);
  for (int k = 1; k <= kFrames; ++k) {
    // For k = 1 the previous frame is slot 0 and the next is slot 1; for k = 2 they change places.
    // PaintFrame redraws every pixel, so nothing of the older frame remains in the slot.
    Dib& previous = frameSlots[(k - 1) % 2];
    Dib& next = frameSlots[k % 2];
    // Going back to frame 0 leaves the decoded picture equal to the key frame, which lets
    // DecodeLongDeltaFile start another pass without reloading it.
    PaintFrame(next, k == kFrames ? 0 : k);  // the last one is the closing delta
    WriteDeltaChunk(observer, out, DeltaUnitSize(type), previous, next, chunk);
  }
  EndForm(form, out);
  // The output has to be closed before the caller loads the file, or buffered data might not be in
  // it yet.
  run.output.reset();
  return path;
}

void DecodeLongDeltaFile(benchmark::State& bench, std::uint32_t type) {
  static QuietHost host;
  std::string path = WriteLongDeltaFile(type);
  PlayerState player;
  player.parameters.fileName = path;
  if (!LoadAnimation(&host, player)) {
    bench.SkipWithError("the delta file did not load");
    return;
  }
  CountingPlayback playback;
  for (auto _ : bench) {
    // Only the read position goes back. The picture needs no reset, because the closing delta has
    // already restored the first frame.
    player.delta.pos = 0;
    PlayDeltas(playback, player);
    benchmark::DoNotOptimize(player.dib->bmp[0]);
  }
  // The total over all iterations; with UseRealTime the rate is worked out from wall-clock time.
  bench.SetItemsProcessed(playback.frames);
  bench.SetLabel("items/s = frames per second");
  std::filesystem::remove(path);
}

// Sets up the display kind, palette, device bitmap and presentation in that order, outside the
// timed loop, then presents the same picture again and again with one small change each time.
void PresentFrames(benchmark::State& bench, unsigned depth, Presentation::DisplayKind kind) {
  Dib dib;
  AllocateDib(dib, kWidth, kHeight, depth);
  for (std::size_t i = 0; i < dib.imageSize; ++i) dib.bmp[i] = static_cast<std::uint8_t>(i * 7);
  // Fills the colour table, four bytes an entry; a depth with a colour count of 0 writes nothing.
  for (unsigned i = 0; i < 4 * DibColourCount(depth); ++i) DibColourTable(dib)[i] = static_cast<std::uint8_t>(i);
  PlayerState player;
  Presentation presentation(player);
  presentation.SetDisplayKind(kind);
  presentation.DetectDisplay(nullptr);
  presentation.BuildPalette(dib);
  if (!presentation.CreateFrameBitmap(dib, Presentation::BitmapFor::Open) || !presentation.BeginPresentation()) {
    bench.SkipWithError("no device bitmap");
    return;
  }
  std::int64_t frames = 0;
  for (auto _ : bench) {
    // Flips the lowest bit of one byte, a different byte each time until the index wraps, so that
    // no frame is identical to the one before.
    dib.bmp[frames % dib.imageSize] ^= 1;
    if (!presentation.PresentFrame(dib, kByteDelta)) {
      bench.SkipWithError("presentation failed");
      return;
    }
    ++frames;
    benchmark::DoNotOptimize(presentation.Picture().constBits());
  }
  presentation.EndPresentation();
  bench.SetItemsProcessed(frames);
  bench.SetLabel("items/s = frames per second");
}

BENCHMARK_CAPTURE(DecodeLongDeltaFile, byte_1080p, kByteDelta)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeLongDeltaFile, word_1080p, kWordDelta)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeLongDeltaFile, dword_1080p, kDWordDelta)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PresentFrames, true_colour_8bit, 8, Presentation::DisplayKind::TrueColour)->UseRealTime();
BENCHMARK_CAPTURE(PresentFrames, true_colour_24bit, 24, Presentation::DisplayKind::TrueColour)->UseRealTime();
BENCHMARK_CAPTURE(PresentFrames, palette_device_8bit, 8, Presentation::DisplayKind::PaletteDevice)->UseRealTime();
BENCHMARK_CAPTURE(PresentFrames, palette_device_24bit, 24, Presentation::DisplayKind::PaletteDevice)->UseRealTime();

}  // namespace
