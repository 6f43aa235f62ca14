// Loading a 1920 x 1080 picture of every format and depth and fetching it
// whole, row by row, into a frame-sized buffer, against the two limits no
// reader can beat: reading the same file into memory, and copying the
// picture's pixels (its fetched rows) in memory. Each load benchmark prints
// its ratio to the larger limit ("ratio"; the goal is at most 3) and the
// per-pixel fetch's time beside it for comparison. The planes-into-BGR
// benchmarks time that row step alone, at every level the processor runs,
// for the channels' plane counts of HAM and 24-plane pictures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/fastest.h"
#include "resio/picture_rows.h"
#include "resio/png_writer.h"
#include "resio/reader_kernels.h"
#include "resio/tests/picture_fixtures.h"

using namespace picture_test;

namespace {

// Must stay a multiple of 8: MakePcxOf and PlanesToBgrRows divide it by 8 (and MakePcxOf by 4)
// without rounding up, so another width would leave the last pixels outside the row.
constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

// A rendered-looking picture: bands and blocks with runs of equal values.
unsigned Value(unsigned x, unsigned y) { return (x / 7 + y / 5 + (x * y) / 4096) & 255; }

// Packs row y of the Value pattern into `stride` zeroed bytes, so padding past the last pixel
// stays 0. The depths handled are 1, 4, 8, 16, 24 and 32; another depth below 24 gives an all-zero
// row. The stride must hold the packed pixels, since nothing checks it.
Bytes PackRow(unsigned y, unsigned bits, std::size_t stride) {
  Bytes row(stride, 0);
  for (unsigned x = 0; x < kWidth; ++x) {
    const unsigned v = Value(x, y);
    // The leftmost pixel takes the highest bit: x = 10 goes into byte 1, shifted by 5. OR-ing
    // relies on the row starting as zeros.
    if (bits == 1) row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
    // Even x fills the high half of the byte and odd x the low half.
    if (bits == 4) row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4));
    if (bits == 8) row[x] = static_cast<std::uint8_t>(v);
    if (bits == 16) {
      row[2 * x] = static_cast<std::uint8_t>(v);
      // Second byte of a low-byte-first word; the mask keeps the word's top bit clear.
      row[2 * x + 1] = static_cast<std::uint8_t>((x + y) & 0x7F);
    }
    if (bits >= 24) {
      // Three or four bytes a pixel. At 32 bits the fourth byte is never written and stays 0. x
      // and y keep only their low eight bits, so x = 300 is stored as 44.
      const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
      row[at] = static_cast<std::uint8_t>(v);
      row[at + 1] = static_cast<std::uint8_t>(x);
      row[at + 2] = static_cast<std::uint8_t>(y);
    }
  }
  return row;
}

Bytes MakeBmpOf(unsigned bits) {
  BmpLayout s;
  s.width = kWidth;
  s.height = kHeight;
  s.bits = static_cast<std::uint16_t>(bits);
  // Rounds the row up to whole 32-bit words. At 24 bits it is (46080 + 31) / 32 * 4 = 5760 bytes,
  // which is exactly 3 * 1920.
  const std::size_t stride = ((std::size_t{bits} * kWidth + 31) / 32) * 4;
  for (unsigned row = 0; row < kHeight; ++row) {
    // The bottom picture row is stored first: row 0 of the file holds y = 1079.
    Bytes packed = PackRow(kHeight - 1 - row, bits, stride);
    s.data.insert(s.data.end(), packed.begin(), packed.end());
  }
  return MakeBmp(s);
}

// 5-6-5 bit fields after the 40-byte header.
Bytes MakeBmp565() {
  BmpLayout s;
  s.width = kWidth;
  s.height = kHeight;
  s.bits = 16;
  s.compression = 3;
  s.masks = {0xF800, 0x07E0, 0x001F};
  // 3840 bytes is already a multiple of four, so this row needs no rounding as in MakeBmpOf.
  const std::size_t stride = std::size_t{kWidth} * 2;
  for (unsigned row = 0; row < kHeight; ++row) {
    Bytes packed = PackRow(kHeight - 1 - row, 16, stride);
    s.data.insert(s.data.end(), packed.begin(), packed.end());
  }
  return MakeBmp(s);
}

// Encodes each row, bottom one first, as pairs of a count and a value, with no literal stretches.
// In the first stored row (y = 1079) pixels 0 to 3 are 215 and pixels 4 to 6 are 216, so it begins
// 4, 215, 3, 216.
Bytes MakeBmpRle8() {
  BmpLayout s;
  s.width = kWidth;
  s.height = kHeight;
  s.bits = 8;
  s.compression = 1;
  for (unsigned row = 0; row < kHeight; ++row) {
    const unsigned y = kHeight - 1 - row;
    unsigned x = 0;
    while (x < kWidth) {
      const unsigned v = Value(x, y);
      // The count starts at 1 and stops at 255: it has to fit a byte, and a count of 0 would be
      // read as an escape instead of a run.
      unsigned n = 1;
      while (x + n < kWidth && n < 255 && Value(x + n, y) == v) ++n;
      s.data.push_back(static_cast<std::uint8_t>(n));
      s.data.push_back(static_cast<std::uint8_t>(v));
      x += n;
    }
    // The escape 0, 0 ends the row. The last row gets it too, before the 0, 1 that ends the whole
    // bitmap.
    s.data.insert(s.data.end(), {0, 0});
  }
  s.data.insert(s.data.end(), {0, 1});
  return MakeBmp(s);
}

// ByteRun1: runs of three or more as repeats, the rest as literals.
void PutByteRun1(Bytes& out, const std::uint8_t* row, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    std::size_t run = 1;
    while (at + run < size && run < 128 && row[at + run] == row[at]) ++run;
    if (run >= 3) {
      // The repeat count is stored as the negative of run - 1 in a signed byte: a run of 3 becomes
      // 254 (-2) and a run of 128 becomes 129 (-127). The cap of 128 keeps the code from reaching
      // 128, which ByteRun1 treats as no operation.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[at]);
      at += run;
      continue;
    }
    // Reached only when fewer than three equal bytes start at `at`, so the first pass of the loop
    // below cannot break and at least one byte is taken. That keeps literal - 1 from wrapping and
    // the outer loop moving.
    std::size_t literal = 0;
    while (at + literal < size && literal < 128) {
      const std::size_t here = at + literal;
      // Ends the literal where a run worth repeating begins. A pair of equal bytes stays inside
      // the literal.
      if (here + 2 < size && row[here] == row[here + 1] && row[here] == row[here + 2]) break;
      ++literal;
    }
    out.push_back(static_cast<std::uint8_t>(literal - 1));
    out.insert(out.end(), row + at, row + at + literal);
    at += literal;
  }
}

// Builds a compressed ILBM whose pixel values fill `planes` bits. A `camg` of 0 also clears the
// flag that goes with the value.
Bytes MakeIlbmOf(unsigned planes, int cmapEntries, std::uint32_t camg) {
  IlbmLayout s;
  s.width = kWidth;
  s.height = kHeight;
  s.planes = planes;
  s.cmapEntries = cmapEntries;
  s.camg = camg != 0;
  s.camgValue = camg;
  s.compression = 1;
  // Shifting a 32-bit value by 32 is undefined, so 32 planes take the full mask directly. Six
  // planes give (1 << 6) - 1 = 63.
  const std::uint32_t mask = planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1;
  Bytes raw = IlbmBodyFromValues(kWidth, kHeight, planes, 0, [mask](unsigned x, unsigned y) {
    // Three shifted samples of the pattern fill bits 0 to 7, 8 to 15 and 16 to 23, so the upper
    // planes of a 24-plane picture carry varied data too. The mask drops the bits above the plane
    // count.
    return (Value(x, y) | (Value(x + 3, y) << 8) | (Value(x, y + 5) << 16)) & mask;
  });
  const std::size_t rowBytes = IlbmRowBytes(kWidth);
  // Each stretch of rowBytes is packed on its own, so no run or literal reaches over into the next
  // one.
  for (std::size_t at = 0; at < raw.size(); at += rowBytes) PutByteRun1(s.body, raw.data() + at, rowBytes);
  return MakeIlbm(s);
}

// Each scan line holds its planes one after another and is then run-length coded as one piece, so
// a run may pass from one plane to the next but not from one line to the next.
Bytes MakePcxOf(unsigned bits, unsigned planes) {
  PcxLayout s;
  s.bits = bits;
  s.planes = planes;
  // The limits are inclusive, hence 1919 and 1079.
  s.xmax = kWidth - 1;
  s.ymax = kHeight - 1;
  s.bytesPerLine = bits == 8 ? kWidth : bits == 2 ? kWidth / 4 : kWidth / 8;
  s.palette256 = bits == 8 && planes == 1;
  for (unsigned y = 0; y < kHeight; ++y) {
    Bytes line;
    for (unsigned p = 0; p < planes; ++p) {
      Bytes plane(s.bytesPerLine, 0);
      for (unsigned x = 0; x < kWidth; ++x) {
        const unsigned v = Value(x, y);
        // The first plane holds the pattern, and with three planes the second and third hold the
        // low bytes of x and y.
        if (bits == 8) plane[x] = static_cast<std::uint8_t>(p == 0 ? v : p == 1 ? x : y);
        if (bits == 2) plane[x / 4] |= static_cast<std::uint8_t>((v & 3) << (6 - 2 * (x % 4)));
        // Plane p takes bit p of the value: with four planes a value of 5 sets the pixel in planes
        // 0 and 2. A single plane takes the lowest bit.
        if (bits == 1) plane[x / 8] |= static_cast<std::uint8_t>(((v >> p) & 1) << (7 - x % 8));
      }
      line.insert(line.end(), plane.begin(), plane.end());
    }
    for (std::size_t x = 0; x < line.size();) {
      std::size_t n = 1;
      while (x + n < line.size() && n < 63 && line[x + n] == line[x]) ++n;
      // The count shares its byte with the two top marker bits, so a run ends at 63. A lone byte
      // of 0xC0 or more needs a count of 1 in front, or it would be read as a count itself: 0xC5
      // is stored as 0xC1, 0xC5, while a lone 0x10 is stored as it is.
      if (n > 1 || line[x] >= 0xC0) s.data.push_back(static_cast<std::uint8_t>(0xC0 | n));
      s.data.push_back(line[x]);
      x += n;
    }
  }
  return MakePcx(s);
}

// Uncompressed rows, the top one first, unlike MakeTargaRle24.
Bytes MakeTargaOf(unsigned bits) {
  Bytes pixels;
  for (unsigned y = 0; y < kHeight; ++y) {
    Bytes row = PackRow(y, bits, std::size_t{kWidth} * bits / 8);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  return MakeTarga(kWidth, kHeight, bits, 0x20, pixels);
}

// Run-length packets of 24-bit pixels, the bottom row stored first, as
// the image tools write them by default: runs of equal pixels, the rest raw.
Bytes MakeTargaRle24() {
  TargaLayout s;
  s.imageType = 10;
  s.width = kWidth;
  s.height = kHeight;
  s.bits = 24;
  for (unsigned row = 0; row < kHeight; ++row) {
    const Bytes pixels = PackRow(kHeight - 1 - row, 24, std::size_t{kWidth} * 3);
    // Compares whole pixels of three bytes, since a packet counts pixels and not bytes.
    auto same = [&pixels](unsigned a, unsigned b) {
      return std::equal(&pixels[3 * a], &pixels[3 * a + 3], &pixels[3 * b]);
    };
    for (unsigned x = 0; x < kWidth;) {
      unsigned n = 1;
      while (x + n < kWidth && n < 128 && same(x, x + n)) ++n;
      if (n > 1) {
        // The high bit marks a run packet and the low seven bits hold the count less one, which is
        // why n stops at 128. Five equal pixels give 0x84.
        s.pixels.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
        s.pixels.insert(s.pixels.end(), &pixels[3 * x], &pixels[3 * x + 3]);
      } else {
        while (x + n < kWidth && n < 128 && !same(x + n - 1, x + n)) ++n;
        s.pixels.push_back(static_cast<std::uint8_t>(n - 1));
        s.pixels.insert(s.pixels.end(), &pixels[3 * x], &pixels[3 * (x + n)]);
      }
      x += n;
    }
  }
  return MakeTarga(s);
}

// A PNG file of palette indexes (8 bits) or red, green, blue (24 bits).
Bytes MakePngOf(unsigned bits) {
  PngPicture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.depth = bits;
  if (bits == 8) {
    // Only the first component changes from entry to entry, so each index still has a colour of
    // its own.
    for (unsigned i = 0; i < 256; ++i) picture.palette.insert(picture.palette.end(), {std::uint8_t(i), 0, 0});
  }
  for (unsigned y = 0; y < kHeight; ++y) {
    Bytes row = PackRow(y, bits, PngRowBytes(kWidth, bits));
    picture.rows.insert(picture.rows.end(), row.begin(), row.end());
  }
  std::vector<std::uint8_t> file;
  EncodePng(picture, file);
  return Bytes(file.begin(), file.end());
}

// The pictures live in a fresh folder that goes when the program ends, or
// in the folder VORK_BENCH_PICTURES names, where they are kept (for
// bench/picture_peer_ratios, which has another decoder read the same files).
struct BenchFolder {
  // Must be declared before `path`, whose initializer reads it. An empty variable counts as unset
  // there and in the destructor.
  const char* kept = std::getenv("VORK_BENCH_PICTURES");
  std::filesystem::path path = kept && *kept ? std::filesystem::path(kept) : FreshFolder("bench");
  BenchFolder() {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    // LoadPicture reads vork.ini; keep it away from the user's settings.
    ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
  }
  // Only the fresh folder is removed; one named by the variable belongs to the user and keeps its
  // files.
  ~BenchFolder() {
    std::error_code ignored;
    if (!kept || !*kept) std::filesystem::remove_all(path, ignored);
  }
};

// The folder is made on the first call, which comes from a running benchmark and not from
// registration, and its destructor runs at program exit.
std::filesystem::path Folder() {
  static BenchFolder folder;
  return folder.path;
}

// Makes a picture file the first time it is asked for, so the benchmarks of one kind share it. An
// existing file is taken by name alone: in a kept folder, a change to a generator shows only after
// the old file is deleted.
std::filesystem::path Prepare(const std::string& name, const std::function<Bytes()>& make) {
  std::filesystem::path file = Folder() / name;
  if (!std::filesystem::exists(file)) WriteFile(file, make());
  return file;
}

// Opens the file and reads it into a new buffer on each call, so opening and allocation count
// towards the limit as they do for a load.
void ReadFileOnce(const std::filesystem::path& file) {
  FilePtr stream(std::fopen(file.c_str(), "rb"));
  PictureBytes bytes;
  ReadStreamBytes(stream.get(), bytes);
  benchmark::DoNotOptimize(bytes.data());
}

// The frame-sized buffer the rows are fetched into.
struct FetchedPicture {
  // Row y starts at y * rowBytes in `pixels`.
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> pixels;
};

// LoadPicture takes a pointer to writable characters, hence the local copy of the name. The status
// is dropped; callers test only the handle.
PictureHandle LoadOnce(const std::filesystem::path& file) {
  std::string name = file.string();
  PictureLoad status{};
  return PictureHandle(LoadPicture(name.data(), status));
}

// Returns false and leaves `into` as it was when the picture does not load. On repeated calls for
// the same picture the resize finds the buffer already large enough, so the fetch writes into
// memory that is in place.
bool LoadAndFetchRows(const std::filesystem::path& file, FetchedPicture& into) {
  PictureHandle picture = LoadOnce(file);
  if (!picture) return false;
  into.rowBytes = RowLayoutBytes(*picture);
  into.pixels.resize(into.rowBytes * static_cast<std::size_t>(picture->height));
  for (int y = 0; y < picture->height; ++y) FetchRow(into.pixels.data() + y * into.rowBytes, *picture, y);
  benchmark::DoNotOptimize(into.pixels.data());
  return true;
}

void ReadIntoMemory(benchmark::State& state, const std::filesystem::path& file) {
  for (auto _ : state) ReadFileOnce(file);
}

void CopyPixels(benchmark::State& state, const std::filesystem::path& file) {
  FetchedPicture fetched;
  if (!LoadAndFetchRows(file, fetched)) return state.SkipWithError("the picture did not load");
  std::vector<std::uint8_t> copy;
  for (auto _ : state) {
    // After the first iteration the vector has its capacity, so this times the copy and not an
    // allocation.
    copy.assign(fetched.pixels.begin(), fetched.pixels.end());
    benchmark::DoNotOptimize(copy.data());
  }
}

// Load and fetch every row; "ratio" is its fastest run over the larger of
// the fastest file read and the fastest pixel copy, all in this run.
void LoadAndFetch(benchmark::State& state, const std::filesystem::path& file) {
  FetchedPicture fetched;
  // Besides checking that the picture loads, this untimed call sizes the fetch buffer before the
  // timed loop.
  if (!LoadAndFetchRows(file, fetched)) return state.SkipWithError("the picture did not load");
  double fastest = 1e9;
  for (auto _ : state) {
    // Timed by hand because the ratio needs the fastest single iteration, while the library
    // reports an average.
    const auto start = std::chrono::steady_clock::now();
    LoadAndFetchRows(file, fetched);
    fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Both limits are taken after the benchmark loop, so their time stays out of the reported one.
  const double read = Fastest(20, [&] { ReadFileOnce(file); });
  std::vector<std::uint8_t> copy;
  const double copied = Fastest(20, [&] {
    copy.assign(fetched.pixels.begin(), fetched.pixels.end());
    benchmark::DoNotOptimize(copy.data());
  });
  // With a fastest load of 6 ms, a read of 1 ms and a copy of 2 ms, the ratio is 6 / 2 = 3.
  state.counters["ratio"] = fastest / std::max(read, copied);
  state.counters["read_ms"] = read * 1e3;
  state.counters["copy_ms"] = copied * 1e3;
}

// The same with the per-pixel fetch, for comparison.
void LoadAndFetchPixels(benchmark::State& state, const std::filesystem::path& file) {
  for (auto _ : state) {
    PictureHandle picture = LoadOnce(file);
    if (!picture) return state.SkipWithError("the picture did not load");
    // Collects something from each pixel so that the fetches cannot be optimised away. Unsigned
    // overflow wraps and does no harm.
    unsigned sum = 0;
    ColourEntry c{};
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) sum += static_cast<unsigned>(FetchPixel(c, *picture, x, y)) + c.red;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// A picture's rows of red, green and blue planes (`count` a channel) into
// BGR rows through `level`'s form.
void PlanesToBgrRows(benchmark::State& state, const ReaderKernels& level, int count) {
  const std::size_t planeBytes = kWidth / 8;
  // Room for the largest case, eight planes for each of three channels. The channels start at
  // pointers 0, 8 and 16 whatever `count` is, so `count` must not exceed 8.
  std::vector<Bytes> planes(24, Bytes(kHeight * planeBytes));
  for (std::size_t p = 0; p < planes.size(); ++p) {
    for (std::size_t i = 0; i < planes[p].size(); ++i) planes[p][i] = static_cast<std::uint8_t>(Value(i, p) * 37);
  }
  // One output row, written over for each y.
  Bytes row(3 * kWidth);
  for (auto _ : state) {
    for (unsigned y = 0; y < kHeight; ++y) {
      const std::uint8_t* rows[24];
      for (std::size_t p = 0; p < 24; ++p) rows[p] = planes[p].data() + y * planeBytes;
      level.planesToBgr(row.data(), rows, rows + 8, rows + 16, count, static_cast<int>(kWidth));
      benchmark::DoNotOptimize(row.data());
    }
  }
}

// `label` ends the benchmark names, `file` is the name inside the bench folder, and `make` runs
// only when that file is not there yet.
struct PictureKind {
  const char* label;
  const char* file;
  std::function<Bytes()> make;
};

// File names must differ, because Prepare reuses whatever file has the name. The table must also
// stand before kRegistered, whose initializer walks it.
const PictureKind kKinds[] = {
    {"Bmp1", "p1.bmp", [] { return MakeBmpOf(1); }},
    {"Bmp4", "p4.bmp", [] { return MakeBmpOf(4); }},
    {"Bmp8", "p8.bmp", [] { return MakeBmpOf(8); }},
    {"Bmp8Rle", "p8rle.bmp", MakeBmpRle8},
    {"Bmp16", "p16.bmp", [] { return MakeBmpOf(16); }},
    {"Bmp24", "p24.bmp", [] { return MakeBmpOf(24); }},
    {"Bmp32", "p32.bmp", [] { return MakeBmpOf(32); }},
    {"Bmp565", "p565.bmp", MakeBmp565},
    {"Ilbm1", "p1.iff", [] { return MakeIlbmOf(1, 2, 0); }},
    {"Ilbm4", "p4.iff", [] { return MakeIlbmOf(4, 16, 0); }},
    {"Ilbm5", "p5.iff", [] { return MakeIlbmOf(5, 32, 0); }},
    {"Ilbm8", "p8.iff", [] { return MakeIlbmOf(8, 256, 0); }},
    {"IlbmHalfBrite", "ehb.iff", [] { return MakeIlbmOf(6, 32, 0x80); }},
    {"IlbmHam6", "ham6.iff", [] { return MakeIlbmOf(6, 16, 0x800); }},
    {"IlbmHam8", "ham8.iff", [] { return MakeIlbmOf(8, 64, 0x800); }},
    {"Ilbm24", "p24.iff", [] { return MakeIlbmOf(24, -1, 0); }},
    {"Pcx1", "p1.pcx", [] { return MakePcxOf(1, 1); }},
    {"Pcx2", "p2.pcx", [] { return MakePcxOf(2, 1); }},
    {"Pcx4Planes", "p4.pcx", [] { return MakePcxOf(1, 4); }},
    {"Pcx8", "p8.pcx", [] { return MakePcxOf(8, 1); }},
    {"Pcx24", "p24.pcx", [] { return MakePcxOf(8, 3); }},
    {"Targa24", "p24.tga", [] { return MakeTargaOf(24); }},
    {"Targa32", "p32.tga", [] { return MakeTargaOf(32); }},
    {"Targa24Rle", "p24rle.tga", MakeTargaRle24},
    {"Png8", "p8.png", [] { return MakePngOf(8); }},
    {"Png24", "p24.png", [] { return MakePngOf(24); }},
};

int RegisterAll() {
  for (const PictureKind& kind : kKinds) {
    const std::string label = kind.label;
    // Holds a reference into kKinds, which lives as long as the program. The file is prepared when
    // a benchmark calls this, before its timed loop starts.
    auto file = [&kind] { return Prepare(kind.file, kind.make); };
    // `file` is copied into the benchmark, since the local one is gone when this loop step ends.
    benchmark::RegisterBenchmark(("Read/" + label).c_str(), [file](benchmark::State& s) {
      ReadIntoMemory(s, file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("CopyPixels/" + label).c_str(), [file](benchmark::State& s) {
      CopyPixels(s, file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LoadFetchRows/" + label).c_str(), [file](benchmark::State& s) {
      LoadAndFetch(s, file());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LoadFetchPixels/" + label).c_str(), [file](benchmark::State& s) {
      LoadAndFetchPixels(s, file());
    })->Unit(benchmark::kMillisecond);
  }
  for (const ReaderKernels& level : RunnableReaderKernels()) {
    // Planes for each channel: 4 for HAM6, 6 for HAM8 and 8 for 24-plane pictures.
    for (int count : {4, 6, 8}) {
      const std::string name = std::string("PlanesToBgr/") + level.name + "/" + std::to_string(count);
      // `level` is kept by reference until the benchmark runs, so the kernel table has to outlive
      // this function.
      benchmark::RegisterBenchmark(name.c_str(), [&level, count](benchmark::State& s) {
        PlanesToBgrRows(s, level, count);
      })->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}
// Exists for its initializer, which registers the benchmarks during static initialization; the
// value itself means nothing.
const int kRegistered = RegisterAll();

}  // namespace
