// The conversion run observed by dlt pack's terminal observer against the
// same run with an observer that does nothing: the terminal adds the
// progress line's figures at every frame, which must not cost measurably
// against the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/dlt/pack_observer.h"
#include "apps/dlt/terminal_host.h"
#include "convert/conversion_run.h"
#include "convert/converter_state.h"

namespace {

// Times the same conversion of 24 generated pictures under two observers, so that the difference
// between the two results is the cost of the terminal's reporting. The pictures are written once,
// by whichever benchmark asks first, and both read them from one temporary folder that also
// receives their outputs. Each benchmark builds its observer before the shared timing loop starts,
// so neither that nor the picture writing is measured.
constexpr int kFrames = 24;
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Stores v low byte first, whatever the host's byte order: 65078 (0xFE36) becomes 36 FE 00 00. The
// buffer must already reach at + 4 bytes.
void PutU32(std::vector<unsigned char>& b, std::size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Removes the benchmark's folder when the program ends.
struct BenchFolder {
  std::filesystem::path path;
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// A folder of 8-bit pictures whose content moves a little from frame to frame.
std::filesystem::path Sequence() {
  static BenchFolder bench;
  // A reference into the static holder, so setting it below both marks the pictures as made for
  // later calls and tells the destructor what to remove.
  std::filesystem::path& folder = bench.path;
  if (!folder.empty()) return folder;
  std::string pattern = (std::filesystem::temp_directory_path() / "dlt-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  folder = pattern;
  // The pixels follow 54 header bytes and 256 palette entries of 4 bytes. Rows need no padding
  // because 320 is a multiple of 4.
  const std::size_t offset = 54 + 1024, image = std::size_t{kWidth} * kHeight;
  for (int k = 0; k < kFrames; ++k) {
    std::vector<unsigned char> bmp(offset + image, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(bmp, 2, static_cast<unsigned>(bmp.size()));
    PutU32(bmp, 10, static_cast<unsigned>(offset));
    PutU32(bmp, 14, 40);
    PutU32(bmp, 18, kWidth);
    PutU32(bmp, 22, kHeight);
    bmp[26] = 1;
    bmp[28] = 8;
    for (int i = 0; i < 256; ++i) bmp[54 + 4 * i] = bmp[55 + 4 * i] = bmp[56 + 4 * i] = static_cast<unsigned char>(i);
    // Columns right of 100 + 4k are brightened by k. At i = 200, frame 22 stores 28 + 22 = 50 and
    // frame 23 stores 51.
    for (std::size_t i = 0; i < image; ++i)
      bmp[offset + i] = static_cast<unsigned char>((i / 7 + (i % kWidth > 100 + 4u * k ? k : 0)) & 255);
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.PIC", k);
    std::FILE* out = std::fopen((folder / name).c_str(), "wb");
    std::fwrite(bmp.data(), 1, bmp.size(), out);
    std::fclose(out);
  }
  return folder;
}

// Hears of everything and does nothing.
class BareObserver final : public ConversionObserver {
 public:
  void PictureTaken(const std::string&, std::uint16_t, std::int64_t) override {}
  void FrameWritten(std::uint16_t, std::int64_t) override {}
  bool MayOverwrite(const std::string&) override { return true; }
  bool RetryAfterDiskFull() override { return false; }
  void Message(const ConversionMessage&) override {}
  void RunEnded(const ConversionEnd&) override {}
};

void Run(benchmark::State& state, ConversionObserver& observer, const std::filesystem::path& output) {
  ConversionParameters parameters;
  parameters.picturePrefix = (Sequence() / "p").string();
  parameters.nameFormat = "%03d.PIC";
  parameters.firstIndex = 0;
  parameters.lastIndex = kFrames - 1;
  parameters.outputName = output.string();
  parameters.outputKind = OutputKind::DWordDelta;
  for (auto _ : state) {
    // Every iteration starts without an output file; the removal is inside the measured time.
    std::filesystem::remove(output);
    ConverterState run;
    if (!ConvertSequence(parameters, observer, run)) state.SkipWithError("the conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_PackBareHost(benchmark::State& state) {
  BareObserver observer;
  Run(state, observer, Sequence() / "bare.dlt");
}
BENCHMARK(BM_PackBareHost)->Unit(benchmark::kMillisecond);

void BM_PackTerminalHost(benchmark::State& state) {
  TerminalHost host("dlt pack", true);
  PackObserver observer(host, Sequence() / "terminal.dlt", true, true);
  Run(state, observer, Sequence() / "terminal.dlt");
}
BENCHMARK(BM_PackTerminalHost)->Unit(benchmark::kMillisecond);

}  // namespace
