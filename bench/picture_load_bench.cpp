// Loading a 1920 x 1080 picture of each format and fetching every pixel,
// against reading the same file into memory (the limit no reader can beat).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "resio/tests/picture_fixtures.h"

using namespace picture_test;

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

std::uint8_t Index(unsigned x, unsigned y) { return static_cast<std::uint8_t>((x / 7 + y / 5 + (x * y) / 4096) & 255); }

Bytes MakeBmp8(bool runLength) {
  BmpLayout s;
  s.width = kWidth;
  s.height = kHeight;
  s.bits = 8;
  if (runLength) {
    s.compression = 1;
    for (unsigned row = 0; row < kHeight; ++row) {
      unsigned x = 0;
      while (x < kWidth) {
        std::uint8_t v = Index(x, kHeight - 1 - row);
        unsigned n = 1;
        while (x + n < kWidth && n < 255 && Index(x + n, kHeight - 1 - row) == v) ++n;
        s.data.push_back(static_cast<std::uint8_t>(n));
        s.data.push_back(v);
        x += n;
      }
      s.data.insert(s.data.end(), {0, 0});
    }
    s.data.insert(s.data.end(), {0, 1});
  } else {
    for (unsigned row = 0; row < kHeight; ++row) {
      for (unsigned x = 0; x < kWidth; ++x) s.data.push_back(Index(x, kHeight - 1 - row));
    }
  }
  return MakeBmp(s);
}

Bytes MakeIlbm8() {
  IlbmLayout s;
  s.width = kWidth;
  s.height = kHeight;
  s.planes = 8;
  s.cmapEntries = 256;
  s.compression = 1;
  Bytes raw = IlbmBodyFromValues(kWidth, kHeight, 8, 0, [](unsigned x, unsigned y) { return Index(x, y); });
  // ByteRun1: each plane row (240 bytes) as literal runs of up to 128.
  const std::size_t rowBytes = IlbmRowBytes(kWidth);
  for (std::size_t at = 0; at < raw.size(); at += rowBytes) {
    for (std::size_t done = 0; done < rowBytes;) {
      const std::size_t n = std::min<std::size_t>(128, rowBytes - done);
      s.body.push_back(static_cast<std::uint8_t>(n - 1));
      s.body.insert(s.body.end(), raw.begin() + at + done, raw.begin() + at + done + n);
      done += n;
    }
  }
  return MakeIlbm(s);
}

Bytes MakePcx8() {
  PcxLayout s;
  s.xmax = kWidth - 1;
  s.ymax = kHeight - 1;
  s.bytesPerLine = kWidth;
  s.palette256 = true;
  for (unsigned y = 0; y < kHeight; ++y) {
    unsigned x = 0;
    while (x < kWidth) {
      std::uint8_t v = Index(x, y);
      unsigned n = 1;
      while (x + n < kWidth && n < 63 && Index(x + n, y) == v) ++n;
      if (n > 1 || v >= 0xC0) s.data.push_back(static_cast<std::uint8_t>(0xC0 | n));
      s.data.push_back(v);
      x += n;
    }
  }
  return MakePcx(s);
}

Bytes MakeTarga24() {
  Bytes pixels;
  pixels.reserve(std::size_t{kWidth} * kHeight * 3);
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) pixels.insert(pixels.end(), {Index(x, y), std::uint8_t(x), std::uint8_t(y)});
  }
  return MakeTarga(kWidth, kHeight, 24, 0x20, pixels);
}

// The pictures live in a fresh folder that goes when the program ends.
struct BenchFolder {
  std::filesystem::path path = FreshFolder("bench");
  BenchFolder() {
    // LoadPicture reads vork.ini; keep it away from the user's settings.
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::filesystem::path Folder() {
  static BenchFolder folder;
  return folder.path;
}

std::filesystem::path Prepare(const char* name, Bytes (*make)()) {
  std::filesystem::path file = Folder() / name;
  if (!std::filesystem::exists(file)) WriteFile(file, make());
  return file;
}

void ReadIntoMemory(benchmark::State& state, const std::filesystem::path& file) {
  for (auto _ : state) {
    FilePtr stream(std::fopen(file.c_str(), "rb"));
    std::vector<std::uint8_t> bytes;
    ReadStreamBytes(stream.get(), bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}

// Loads the picture, or marks the benchmark as skipped when it does not load.
PictureHandle LoadOrSkip(benchmark::State& state, const std::filesystem::path& file) {
  std::string name = file.string();
  int status = -1;
  PictureHandle picture(LoadPicture(name.data(), status));
  if (!picture) state.SkipWithError("the picture did not load");
  return picture;
}

// Loading alone, to tell the reader's share from the fetches'.
void LoadOnly(benchmark::State& state, const std::filesystem::path& file) {
  for (auto _ : state) {
    PictureHandle picture = LoadOrSkip(state, file);
    if (!picture) return;
    benchmark::DoNotOptimize(picture.get());
  }
}

void LoadAndFetch(benchmark::State& state, const std::filesystem::path& file) {
  for (auto _ : state) {
    PictureHandle picture = LoadOrSkip(state, file);
    if (!picture) return;
    unsigned sum = 0;
    ColourEntry c{};
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        sum += static_cast<unsigned>(FetchPixel(c, *picture, x, y)) + c.red;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

Bytes MakeBmp8Plain() { return MakeBmp8(false); }
Bytes MakeBmp8Rle() { return MakeBmp8(true); }

#define PICTURE_BENCH(Label, FileName, Maker)                                                        \
  void BM_Read_##Label(benchmark::State& state) { ReadIntoMemory(state, Prepare(FileName, Maker)); } \
  void BM_Load_##Label(benchmark::State& state) { LoadAndFetch(state, Prepare(FileName, Maker)); }   \
  void BM_LoadOnly_##Label(benchmark::State& state) { LoadOnly(state, Prepare(FileName, Maker)); }   \
  BENCHMARK(BM_Read_##Label)->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK(BM_LoadOnly_##Label)->Unit(benchmark::kMillisecond);                                     \
  BENCHMARK(BM_Load_##Label)->Unit(benchmark::kMillisecond)

PICTURE_BENCH(Bmp8, "picture8.bmp", MakeBmp8Plain);
PICTURE_BENCH(Bmp8Rle, "picture8rle.bmp", MakeBmp8Rle);
PICTURE_BENCH(Ilbm8, "picture8.iff", MakeIlbm8);
PICTURE_BENCH(Pcx8, "picture8.pcx", MakePcx8);
PICTURE_BENCH(Targa24, "picture24.tga", MakeTarga24);

}  // namespace
