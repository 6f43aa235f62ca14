// Deconverting a long 640 x 480 delta file into BMP files, against the limit
// of writing the same number of BMP bytes to the same number of files with
// plain buffered writes. The deconverter flushes every colour entry and
// every row (a full disk must show up at the block that did not fit), so
// the ratio of the two is what that costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "deconvert/deconversion.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "tests/quiet_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60;

class QuietObserver : public DeconvObserver {
 public:
  void FrameBegun(const std::string&) override {}
  void FrameWritten(const DeconvProgress&) override {}
  bool RetryAfterDiskFull() override { return false; }
  void Message(const DeconvMessage&) override {}
  void RunEnded(int) override {}
};

// A frame of a square moving over a background, as a rendered sequence
// changes a part of each picture.
void PaintFrame(Dib& dib, int number) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inSquare = x >= number * 8 && x < number * 8 + 160 && y >= 100 && y < 260;
      dib.bmp[static_cast<std::size_t>(y) * dib.stride + x] =
          static_cast<std::uint8_t>(inSquare ? 255 - (x + number) % 40 : (x / 16 + y / 16) % 200);
    }
  }
}

struct Setup {
  fs::path folder;
  fs::path deltaFile;
  std::size_t bmpBytes = 0;  // one picture file
};

const Setup& TheSetup() {
  static const Setup setup = [] {
    Setup s;
    s.folder = fs::temp_directory_path() / ("deconversion_bench-" + std::to_string(getpid()));
    fs::create_directories(s.folder / "out");
    s.deltaFile = s.folder / "long.DLT";
    std::vector<Dib> frames(2);
    AllocateDib(frames[0], kWidth, kHeight, 8);
    AllocateDib(frames[1], kWidth, kHeight, 8);
    std::uint8_t* colours = DibColourTable(frames[0]);
    for (int i = 0; i < 256; ++i) {
      colours[4 * i] = static_cast<std::uint8_t>(i);
      colours[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
      colours[4 * i + 2] = static_cast<std::uint8_t>(i / 2);
    }
    Dib first;
    AllocateDib(first, kWidth, kHeight, 8);
    PaintFrame(frames[0], 0);
    PaintFrame(first, 0);
    QuietHost host;
    ConverterBoxes observer(host);
    OutputBlock chunk;
    ConverterState run;
    run.output.reset(std::fopen(s.deltaFile.c_str(), "wb"));
    std::FILE* out = run.output.get();
    HunkState form{};
    BeginForm(form, out, kIdForm);
    WriteVersionChunk(out);
    WriteHeaderChunk(out, 1, frames[0]);
    WritePaletteChunk(out, frames[0]);
    WriteKeyFrameChunk(out, frames[0]);
    for (int k = 1; k < kFrames; ++k) {
      PaintFrame(frames[k % 2], k);
      WriteDeltaChunk(observer, out, 2, frames[(k - 1) % 2], frames[k % 2], chunk);  // Word Delta
    }
    WriteDeltaChunk(observer, out, 2, frames[(kFrames - 1) % 2], first, chunk);
    EndForm(form, out);
    run.output.reset();
    s.bmpBytes = 14 + 40 + 1024 + static_cast<std::size_t>(kWidth) * kHeight;
    return s;
  }();
  // The files go when the program ends.
  static const struct FolderRemover {
    fs::path folder;
    ~FolderRemover() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } remover{setup.folder};
  return setup;
}

void BM_DeconvertLongFile(benchmark::State& state) {
  const Setup& setup = TheSetup();
  QuietObserver observer;
  DeconvParameters parameters;
  parameters.deltaFileName = setup.deltaFile.string();
  parameters.outputPrefix = (setup.folder / "out" / "f").string();
  parameters.to = 1000000;
  for (auto _ : state) {
    DeconverterState run;
    if (!RunDeconversion(observer, run, parameters)) state.SkipWithError("deconversion failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (kFrames + 1) *
                          static_cast<std::int64_t>(setup.bmpBytes));
}
BENCHMARK(BM_DeconvertLongFile)->Unit(benchmark::kMillisecond);

// The limit: the same files of the same size, each written with plain
// buffered writes and closed.
void BM_PlainBufferedWritesOfTheSameBytes(benchmark::State& state) {
  const Setup& setup = TheSetup();
  const std::vector<std::uint8_t> picture(setup.bmpBytes, 0x5A);
  for (auto _ : state) {
    for (int k = 0; k <= kFrames; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "plain%03d.PIC", k);
      std::FILE* out = std::fopen((setup.folder / "out" / name).c_str(), "wb");
      if (!out) {
        state.SkipWithError("cannot create");
        break;
      }
      std::fwrite(picture.data(), 1, 1078, out);
      std::fwrite(picture.data() + 1078, 1, picture.size() - 1078, out);
      std::fclose(out);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (kFrames + 1) *
                          static_cast<std::int64_t>(setup.bmpBytes));
}
BENCHMARK(BM_PlainBufferedWritesOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
