// Decoding speed of the player's FLI/FLC reader: every frame of a sample
// animation, decoded in place as a pass does, against Debian's ffmpeg
// decoding the same file in the same run (process start included). And the
// long case: a 600-frame 1280 x 720 FLC, made here (a byte-run first frame
// whose lines hold more than 255 packets, then word-oriented deltas of
// moving shapes), opened and decoded whole; "ratio" is our fastest run over
// ffmpeg's fastest (the goal is at most 0.3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/fastest.h"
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

// 2422.flc: FLC 320 x 200, 28 frames (byte-run and word-oriented deltas);
// a.fli: FLI 320 x 200, 385 frames. Larger FLCs: the long one below.
BENCHMARK_CAPTURE(DecodeEveryFrame, flc_2422, "2422.flc")->UseRealTime();
BENCHMARK_CAPTURE(FfmpegDecode, flc_2422, "2422.flc", 28)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeEveryFrame, a_fli, "a.fli")->UseRealTime();
BENCHMARK_CAPTURE(FfmpegDecode, a_fli, "a.fli", 385)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The long FLC ----

constexpr int kLongWidth = 1280;
constexpr int kLongHeight = 720;
constexpr int kLongFrames = 600;

using Bytes = std::vector<std::uint8_t>;

void PutU16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(Bytes& b, std::uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Frame k, top line first: a dithered still background and moving blocks.
void PaintLongFrame(Bytes& frame, int k) {
  frame.resize(std::size_t{kLongWidth} * kLongHeight);
  for (int y = 0; y < kLongHeight; ++y) {
    std::uint8_t* line = frame.data() + std::size_t{kLongWidth} * y;
    // Three equal pixels and an odd one: a run and a literal packet every
    // four pixels, 640 packets a line.
    for (int x = 0; x < kLongWidth; ++x)
      line[x] = static_cast<std::uint8_t>(x % 4 == 3 ? 64 + ((x * 7 + y) & 0x3F) : ((x / 4 + y / 2) & 0x3F));
  }
  for (int b = 0; b < 4; ++b) {
    const int w = 160 + 40 * b, h = 90 + 30 * b;
    const int left = (k * (5 + 3 * b) + 200 * b) % (kLongWidth - w);
    const int top = (k * (3 + b) + 100 * b) % (kLongHeight - h);
    for (int y = top; y < top + h; ++y)
      std::memset(frame.data() + std::size_t{kLongWidth} * y + left, 128 + 32 * b + (k & 15),
                  static_cast<std::size_t>(w));
  }
}

Bytes Chunk(std::uint16_t type, const Bytes& payload) {
  Bytes b;
  const std::size_t padded = payload.size() + (payload.size() & 1);
  PutU32(b, static_cast<std::uint32_t>(6 + padded));
  PutU16(b, type);
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() & 1) b.push_back(0);
  return b;
}

// Byte-run lines: runs of 3 or more repeat, the rest are literals; the
// count byte keeps the low 8 bits of the packet count, as writers do.
Bytes ByteRunPayload(const Bytes& frame) {
  Bytes out;
  for (int y = 0; y < kLongHeight; ++y) {
    const std::uint8_t* line = frame.data() + std::size_t{kLongWidth} * y;
    const std::size_t countAt = out.size();
    out.push_back(0);
    unsigned packets = 0;
    for (int x = 0; x < kLongWidth; ++packets) {
      int run = 1;
      while (x + run < kLongWidth && run < 127 && line[x + run] == line[x]) ++run;
      if (run >= 3) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(line[x]);
        x += run;
        continue;
      }
      int literal = 0;
      while (x + literal < kLongWidth && literal < 127 &&
             !(x + literal + 2 < kLongWidth && line[x + literal] == line[x + literal + 1] &&
               line[x + literal] == line[x + literal + 2]))
        ++literal;
      out.push_back(static_cast<std::uint8_t>(-literal));
      out.insert(out.end(), line + x, line + x + literal);
      x += literal;
    }
    out[countAt] = static_cast<std::uint8_t>(packets);
  }
  return out;
}

// Word-oriented delta from `before` to `after`: changed words of changed
// lines, copied in packets of up to 127 words.
Bytes DeltaFlcPayload(const Bytes& before, const Bytes& after) {
  Bytes out;
  PutU16(out, 0);  // lines, set below
  unsigned lines = 0, skipped = 0;
  constexpr int kWords = kLongWidth / 2;
  for (int y = 0; y < kLongHeight; ++y) {
    const std::uint8_t* was = before.data() + std::size_t{kLongWidth} * y;
    const std::uint8_t* now = after.data() + std::size_t{kLongWidth} * y;
    if (std::memcmp(was, now, kLongWidth) == 0) {
      ++skipped;
      continue;
    }
    if (skipped) PutU16(out, 0x10000 - skipped);
    skipped = 0;
    ++lines;
    const std::size_t countAt = out.size();
    PutU16(out, 0);
    unsigned packets = 0;
    int column = 0;  // in bytes, where the last packet ended
    for (int w = 0; w < kWords;) {
      if (std::memcmp(was + 2 * w, now + 2 * w, 2) == 0) {
        ++w;
        continue;
      }
      int end = w;
      while (end < kWords && end - w < 127 && std::memcmp(was + 2 * end, now + 2 * end, 2) != 0) ++end;
      int skip = 2 * w - column;
      while (skip > 255) {  // a packet that only skips
        out.insert(out.end(), {255, 0});
        skip -= 255;
        ++packets;
      }
      out.push_back(static_cast<std::uint8_t>(skip));
      out.push_back(static_cast<std::uint8_t>(end - w));
      out.insert(out.end(), now + 2 * w, now + 2 * end);
      ++packets;
      column = 2 * end;
      w = end;
    }
    out[countAt] = static_cast<std::uint8_t>(packets);
    out[countAt + 1] = static_cast<std::uint8_t>(packets >> 8);
  }
  out[0] = static_cast<std::uint8_t>(lines);
  out[1] = static_cast<std::uint8_t>(lines >> 8);
  return out;
}

Bytes Frame(const std::vector<Bytes>& chunks) {
  Bytes b;
  std::size_t size = 16;
  for (const Bytes& c : chunks) size += c.size();
  PutU32(b, static_cast<std::uint32_t>(size));
  PutU16(b, 0xF1FA);
  PutU16(b, static_cast<std::uint16_t>(chunks.size()));
  b.resize(16, 0);
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Writes the long FLC once; gives its path and, for the check, the sum of
// every frame's pixels.
const std::string& LongFlc(std::uint64_t* sum = nullptr) {
  static std::uint64_t pixelSum = 0;
  static const std::string path = [] {
    const std::string name = (std::filesystem::temp_directory_path() / "fli_decode_bench_long.flc").string();
    Bytes file(128, 0);
    SetU32(file, 4, kFlcMagic);  // magic (u16), then the frame count
    file[6] = static_cast<std::uint8_t>(kLongFrames);
    file[7] = static_cast<std::uint8_t>(kLongFrames >> 8);
    file[8] = static_cast<std::uint8_t>(kLongWidth);
    file[9] = static_cast<std::uint8_t>(kLongWidth >> 8);
    file[10] = static_cast<std::uint8_t>(kLongHeight);
    file[11] = static_cast<std::uint8_t>(kLongHeight >> 8);
    file[12] = 8;
    SetU32(file, 16, 40);  // milliseconds a frame
    Bytes colours;
    PutU16(colours, 1);
    colours.insert(colours.end(), {0, 0});
    for (int i = 0; i < 256; ++i)
      colours.insert(colours.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 5)});
    Bytes previous, current;
    PaintLongFrame(current, 0);
    Bytes first = Frame({Chunk(kFliColor256, colours), Chunk(kFliByteRun, ByteRunPayload(current))});
    file.insert(file.end(), first.begin(), first.end());
    for (std::uint8_t v : current) pixelSum += v;
    for (int k = 1; k < kLongFrames; ++k) {
      previous.swap(current);
      PaintLongFrame(current, k);
      Bytes frame = Frame({Chunk(kFliDeltaFlc, DeltaFlcPayload(previous, current))});
      file.insert(file.end(), frame.begin(), frame.end());
      for (std::uint8_t v : current) pixelSum += v;
    }
    SetU32(file, 0, static_cast<std::uint32_t>(file.size()));
    FilePtr out(std::fopen(name.c_str(), "wb"));
    if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return std::string();
    return name;
  }();
  if (sum) *sum = pixelSum;
  return path;
}

// Opens the file and decodes every frame; gives the sum of every frame's
// pixels, or 0 when the file did not open or a frame did not decode.
std::uint64_t OpenAndDecodeEveryFrame(const std::string& path) {
  QuietHost host;
  FliAnimation animation;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file || !ReadFli(&host, file.get(), animation)) return 0;
  const Dib& dib = *animation.dib;
  auto sum = [&dib] {
    std::uint64_t total = 0;
    for (int y = 0; y < DibHeight(dib); ++y) {
      const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(y) * dib.stride;
      for (int x = 0; x < DibWidth(dib); ++x) total += row[x];
    }
    return total;
  };
  std::uint64_t total = sum();
  DirtyRect dirtyRect;
  SetEmptyDirtyRect(dirtyRect, dib);
  int frames = 1;
  while (DecodeFliFrame(*animation.dib, animation.frames, dirtyRect)) {
    total += sum();
    ++frames;
  }
  return frames == kLongFrames ? total : 0;
}

// Opens the file and decodes every frame; false when a frame did not decode.
bool DecodeLongFile(const std::string& path) {
  QuietHost host;
  FliAnimation animation;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file || !ReadFli(&host, file.get(), animation)) return false;
  DirtyRect dirtyRect;
  SetEmptyDirtyRect(dirtyRect, *animation.dib);
  int frames = 1;
  while (DecodeFliFrame(*animation.dib, animation.frames, dirtyRect)) ++frames;
  benchmark::DoNotOptimize(animation.dib->bmp[0]);
  return frames == kLongFrames;
}

void LongFlcAgainstFfmpeg(benchmark::State& bench) {
  std::uint64_t expected = 0;
  const std::string& path = LongFlc(&expected);
  if (path.empty()) return bench.SkipWithError("the long FLC could not be written");
  if (OpenAndDecodeEveryFrame(path) != expected) return bench.SkipWithError("the long FLC decodes wrong");
  if (!FfmpegAvailable()) return bench.SkipWithError("ffmpeg is not installed");
  double ours = 1e9;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    if (!DecodeLongFile(path)) return bench.SkipWithError("a frame did not decode");
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  bool ffmpegFailed = false;
  const double ffmpeg = Fastest(3, [&] { ffmpegFailed |= !DecodeWithFfmpegToNull(path); });
  if (ffmpegFailed) return bench.SkipWithError("ffmpeg failed");
  bench.counters["ours_ms"] = ours * 1e3;
  bench.counters["ffmpeg_ms"] = ffmpeg * 1e3;
  bench.counters["ratio"] = ours / ffmpeg;
  bench.SetItemsProcessed(bench.iterations() * kLongFrames);
  bench.SetLabel("items/s = frames per second");
}
BENCHMARK(LongFlcAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
