// Decoding speed of the player's FLI/FLC reader: every frame of a sample
// animation, decoded in place as a pass does, against Debian's ffmpeg
// decoding the same file in the same run (process start included).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "exec/host.h"
#include "resio/checked_write.h"
#include "resio/fli_reader.h"
#include "tests/ffmpeg_frames.h"
#include "tests/quiet_host.h"

namespace {

std::string SamplePath(const char* name) { return (std::filesystem::path(VORK_SAMPLES_DIR) / "fli" / name).string(); }

void DecodeEveryFrame(benchmark::State& bench, const char* name) {
  QuietHost host;
  FliAnimation state;
  DirtyRect dirtyRect;
  FilePtr file(std::fopen(SamplePath(name).c_str(), "rb"));
  if (!file || !ReadFli(&host, file.get(), state)) {
    bench.SkipWithError("sample missing or unreadable");
    return;
  }
  std::int64_t frames = 0;
  for (auto _ : bench) {
    std::memcpy(state.dib->bmi.get(), state.firstFrame.data(), state.firstFrame.size());
    state.frames.pos = 0;
    SetEmptyDirtyRect(dirtyRect, *state.dib);
    ++frames;  // the first frame, decoded when the file was opened
    while (DecodeFliFrame(*state.dib, state.frames, dirtyRect)) ++frames;
    benchmark::DoNotOptimize(state.dib->bmp[0]);
  }
  bench.SetItemsProcessed(frames);
  bench.SetLabel("items/s = frames per second");
}

void FfmpegDecode(benchmark::State& bench, const char* name, int framesInFile) {
  if (!FfmpegAvailable()) {
    bench.SkipWithError("ffmpeg is not installed");
    return;
  }
  for (auto _ : bench) {
    if (!DecodeWithFfmpegToNull(SamplePath(name))) {
      bench.SkipWithError("ffmpeg failed");
      return;
    }
  }
  bench.SetItemsProcessed(bench.iterations() * framesInFile);
  bench.SetLabel("items/s = frames per second");
}

// v02s4.fli: FLC 360 x 280, 41 frames (byte-run and word-oriented deltas);
// num3.fli: FLC 640 x 480, 7 frames; a.fli: FLI 320 x 200, 385 frames.
BENCHMARK_CAPTURE(DecodeEveryFrame, v02s4, "v02s4.fli")->UseRealTime();
BENCHMARK_CAPTURE(FfmpegDecode, v02s4, "v02s4.fli", 41)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeEveryFrame, num3, "num3.fli")->UseRealTime();
BENCHMARK_CAPTURE(FfmpegDecode, num3, "num3.fli", 7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeEveryFrame, a_fli, "a.fli")->UseRealTime();
BENCHMARK_CAPTURE(FfmpegDecode, a_fli, "a.fli", 385)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
