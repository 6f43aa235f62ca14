// Speed of the delta encoder's run finding against a plain memcmp pass over
// the same frame buffers, for a small and a large frame with few, many and
// all units changed. memcmp compares the previous frame with an identical
// copy, so it runs the whole length: the cost of one comparison pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "tests/quiet_host.h"

namespace {

enum Change { kFew = 0, kMany = 1, kAll = 2 };

struct FramePair {
  std::vector<std::uint8_t> previous, copy, next;
};

const FramePair& Pair(int size, int change) {
  static FramePair pairs[2][3];
  FramePair& pair = pairs[size][change];
  if (!pair.previous.empty()) return pair;
  // 320 x 200 at 8 bits, 1920 x 1080 at 24 bits.
  const std::size_t bytes = size == 0 ? 320 * 200 : 1920 * 3 * 1080;
  std::mt19937 random(99);
  pair.previous.resize(bytes);
  for (auto& b : pair.previous) b = static_cast<std::uint8_t>(random());
  pair.copy = pair.previous;
  pair.next = pair.previous;
  if (change == kFew) {
    for (int i = 0; i < 16; ++i) pair.next[random() % bytes] ^= 0x5A;
  } else if (change == kMany) {
    // Stretches of 1 to 64 changed bytes covering about a quarter of the frame.
    for (std::size_t at = 0; at < bytes;) {
      const std::size_t run = 1 + random() % 64;
      if (random() % 4 == 0) {
        for (std::size_t i = at; i < at + run && i < bytes; ++i) pair.next[i] ^= 0xFF;
      }
      at += run;
    }
  } else {
    for (auto& b : pair.next) b = static_cast<std::uint8_t>(~b);
  }
  return pair;
}

void SetLabel(benchmark::State& state) {
  static const char* sizes[] = {"320x200", "1920x1080"};
  static const char* changes[] = {"few", "many", "all"};
  state.SetLabel(std::string(sizes[state.range(0)]) + " " + changes[state.range(1)]);
}

void BM_Memcmp(benchmark::State& state) {
  const FramePair& pair = Pair(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::memcmp(pair.previous.data(), pair.copy.data(), pair.previous.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.previous.size()));
  SetLabel(state);
}

void FindRuns(benchmark::State& state, unsigned unit) {
  const FramePair& pair = Pair(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::size_t units = pair.previous.size() / unit;
  for (auto _ : state) {
    DeltaRun run;
    std::size_t pos = 0, records = 0;
    while (FindChangedRun(pair.previous.data(), pair.next.data(), units, unit, pos, run)) {
      pos = run.offset + run.count;
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.previous.size()));
  SetLabel(state);
}

void BM_FindRunsByte(benchmark::State& state) { FindRuns(state, 1); }
void BM_FindRunsWord(benchmark::State& state) { FindRuns(state, 2); }
void BM_FindRunsDword(benchmark::State& state) { FindRuns(state, 4); }

// The whole delta chunk to /dev/null, each record's writes flushed as the
// format's writer does.
void BM_WriteDeltaFrameDword(benchmark::State& state) {
  const FramePair& pair = Pair(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::int32_t width = state.range(0) == 0 ? 320 : 1920;
  const std::int32_t height = state.range(0) == 0 ? 200 : 1080;
  const unsigned depth = state.range(0) == 0 ? 8 : 24;
  Dib previous, next;
  AllocateDib(previous, width, height, depth);
  AllocateDib(next, width, height, depth);
  std::memcpy(previous.bmp, pair.previous.data(), previous.imageSize);
  std::memcpy(next.bmp, pair.next.data(), next.imageSize);
  QuietHost host;
  ConverterBoxes observer(host);
  FilePtr out(std::fopen("/dev/null", "wb"));
  OutputBlock chunk;
  for (auto _ : state) {
    std::rewind(out.get());
    benchmark::DoNotOptimize(WriteDeltaChunk(observer, out.get(), 4, previous, next, chunk));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * previous.imageSize));
  SetLabel(state);
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int size : {0, 1}) {
    for (int change : {kFew, kMany, kAll}) b->Args({size, change});
  }
}

}  // namespace

BENCHMARK(BM_Memcmp)->Apply(Cases);
BENCHMARK(BM_FindRunsByte)->Apply(Cases);
BENCHMARK(BM_FindRunsWord)->Apply(Cases);
BENCHMARK(BM_FindRunsDword)->Apply(Cases);
BENCHMARK(BM_WriteDeltaFrameDword)->Apply(Cases);
