// A whole conversion run of a few hundred pictures, to a delta file (640 x
// 480) and to FLI (320 x 200), against the limit a run cannot beat: loading
// the same picture files. Frames per second are the items per second; the
// ratio of a conversion's rate to the matching load's rate is what the run
// costs beyond reading its pictures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/conversion_run.h"
#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "exec/host.h"
#include "resio/picture.h"
#include "tests/file_bytes.h"
#include "tests/quiet_host.h"
#include "tests/test_picture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 300;

// An 8-bit BMP in which a disc moves over a gradient, as a rendered
// animation changes: a band of every frame differs from the one before.
Bytes Picture(int width, int height, int frame) {
  TestPicture picture;
  picture.width = width;
  picture.height = height;
  const double cx = width * (0.1 + 0.8 * (frame % 100) / 100.0);
  const double cy = height / 2.0 + height / 4.0 * std::sin(frame / 7.0);
  const double radius = height / 8.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      picture.pixels.push_back(static_cast<std::uint8_t>(d < radius ? 200 + static_cast<int>(d) % 50 : (x + y) / 8));
    }
  }
  return picture.BmpFile();
}

struct Sequence {
  fs::path folder;
  std::string prefix;
};

// Writes the pictures once per size; the folder goes when the program ends.
const Sequence& PictureSequence(int width, int height) {
  static std::map<int, Sequence> sequences;
  static struct Cleanup {
    ~Cleanup() {
      for (auto& [key, sequence] : sequences) {
        std::error_code error;
        fs::remove_all(sequence.folder, error);
      }
    }
  } cleanup;
  Sequence& sequence = sequences[width];
  if (sequence.prefix.empty()) {
    sequence.folder =
        fs::temp_directory_path() / ("conversion_bench." + std::to_string(::getpid()) + "." + std::to_string(width));
    fs::create_directories(sequence.folder);
    sequence.prefix = (sequence.folder / "frame").string();
    for (int i = 0; i < kPictures; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%03d.bmp", i);
      WriteFile(sequence.prefix + number, Picture(width, height, i));
    }
  }
  return sequence;
}

void LoadPictures(benchmark::State& state, int width, int height) {
  const Sequence& sequence = PictureSequence(width, height);
  for (auto _ : state) {
    for (int i = 0; i < kPictures; ++i) {
      char name[4096];
      std::snprintf(name, sizeof name, "%s%03d.bmp", sequence.prefix.c_str(), i);
      PictureLoad status{};
      PictureHandle picture(LoadPicture(name, status));
      benchmark::DoNotOptimize(picture.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

void Convert(benchmark::State& state, int width, int height, int type) {
  const Sequence& sequence = PictureSequence(width, height);
  QuietHost host;  // takes the dialog's boxes and status line
  ConverterBoxes observer(host);
  ConversionParameters parameters;
  parameters.picturePrefix = sequence.prefix;
  parameters.outputName = (sequence.folder / (type == kFliDelta ? "out.fli" : "out.dlt")).string();
  parameters.nameFormat = "%03d.bmp";
  parameters.firstIndex = 0;
  parameters.lastIndex = kPictures - 1;
  parameters.outputKind = static_cast<OutputKind>(type);
  parameters.askBeforeOverwrite = false;  // overwrite the last run's file
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    ConverterState run;
    if (!ConvertSequence(parameters, observer, run)) state.SkipWithError("the conversion failed");
    bytes = fs::file_size(parameters.outputName);
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_LoadPictures640x480(benchmark::State& state) { LoadPictures(state, 640, 480); }
void BM_ConvertToDwordDelta640x480(benchmark::State& state) { Convert(state, 640, 480, 2); }
void BM_ConvertToByteDelta640x480(benchmark::State& state) { Convert(state, 640, 480, 0); }
void BM_LoadPictures320x200(benchmark::State& state) { LoadPictures(state, 320, 200); }
void BM_ConvertToFli320x200(benchmark::State& state) { Convert(state, 320, 200, kFliDelta); }

BENCHMARK(BM_LoadPictures640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToDwordDelta640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToByteDelta640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPictures320x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToFli320x200)->Unit(benchmark::kMillisecond);

}  // namespace
