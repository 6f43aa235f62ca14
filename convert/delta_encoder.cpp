#include "convert/delta_encoder.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "convert/conversion_messages.h"
#include "convert/conversion_observer.h"
#include "resio/kxiff.h"
#include "resio/output_block.h"

namespace {

// The largest chunk payload the container's signed 32-bit size can store.
constexpr std::size_t kMaxChunkBytes = 0x7FFFFFFF;

// Eight bytes of a pixel array as a number whose lowest byte is the first
// byte in memory, so that lane i of the number is unit i of the stretch.
inline std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Per unit size: a 1 in the lowest and in the highest bit of every lane.
struct Lanes {
  std::uint64_t low;
  std::uint64_t high;
};

constexpr Lanes LanesOf(unsigned unit) {
  return unit == 1   ? Lanes{0x0101010101010101ull, 0x8080808080808080ull}
         : unit == 2 ? Lanes{0x0001000100010001ull, 0x8000800080008000ull}
                     : Lanes{0x0000000100000001ull, 0x8000000080000000ull};
}

// The first byte from `from` on where the arrays differ, or `end`.
std::size_t FirstDifferentByte(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t end) {
  std::size_t i = from;
  // Long equal stretches go a block a step through the library's memcmp,
  // which uses the widest compares of the machine; the block in which the
  // difference lies is then searched 32 and 8 bytes a step.
  constexpr std::size_t kBlock = 256;
  while (end - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0) i += kBlock;
  while (end - i >= 32) {
    const std::uint64_t x = (LoadWord(a + i) ^ LoadWord(b + i)) | (LoadWord(a + i + 8) ^ LoadWord(b + i + 8)) |
                            (LoadWord(a + i + 16) ^ LoadWord(b + i + 16)) |
                            (LoadWord(a + i + 24) ^ LoadWord(b + i + 24));
    if (x) break;
    i += 32;
  }
  while (end - i >= 8) {
    const std::uint64_t x = LoadWord(a + i) ^ LoadWord(b + i);
    if (x) return i + static_cast<std::size_t>(std::countr_zero(x)) / 8;
    i += 8;
  }
  while (i < end && a[i] == b[i]) ++i;
  return i;
}

// The first unit from `from` on that is equal in both arrays, or `count`.
template <unsigned kUnit>
std::size_t FirstEqualUnit(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t count) {
  constexpr Lanes lanes = LanesOf(kUnit);
  constexpr std::size_t kUnitsPerWord = 8 / kUnit;
  std::size_t u = from;
  while (count - u >= kUnitsPerWord) {
    const std::uint64_t x = LoadWord(a + u * kUnit) ^ LoadWord(b + u * kUnit);
    // Flags the lanes of x that are zero; the lowest flag is always exact.
    const std::uint64_t zero = (x - lanes.low) & ~x & lanes.high;
    if (zero) return u + static_cast<std::size_t>(std::countr_zero(zero)) / (8 * kUnit);
    u += kUnitsPerWord;
  }
  for (; u < count; ++u) {
    if (std::memcmp(a + u * kUnit, b + u * kUnit, kUnit) == 0) return u;
  }
  return count;
}

template <unsigned kUnit>
bool FindRun(const std::uint8_t* previous, const std::uint8_t* next, std::size_t unitCount, std::size_t pos,
             DeltaRun& run) {
  if (pos >= unitCount) return false;
  const std::size_t byte = FirstDifferentByte(previous, next, pos * kUnit, unitCount * kUnit);
  const std::size_t start = byte / kUnit;
  if (start >= unitCount) return false;
  run.offset = start;
  run.count = FirstEqualUnit<kUnit>(previous, next, start + 1, unitCount) - start;
  return true;
}

// The records of one delta chunk, put into the chunk's block as each run is
// found.
int EncodeUnits(ConversionObserver& observer, const Dib& previous, const Dib& next, unsigned unit, OutputBlock& chunk) {
  // A later frame of another size or depth would be compared past one of the
  // two pixel arrays.
  if (previous.imageSize != next.imageSize || (previous.imageSize && (!previous.bmp || !next.bmp))) {
    ReportTo(observer, kErrorFrameSizeDiffers);
    return 0;
  }
  const std::size_t unitCount = previous.imageSize / unit;
  DeltaRun run;
  std::size_t pos = 0;
  while (FindChangedRun(previous.bmp, next.bmp, unitCount, unit, pos, run)) {
    // A chunk whose size no longer fits its field could never be closed;
    // stop before it takes more memory.
    if (chunk.bytes.size() > kMaxChunkBytes) {
      ReportWriteFailure(observer, kErrorDeltafileWrite);
      return 0;
    }
    PutU32LE(chunk, static_cast<std::uint32_t>(run.count));
    PutU32LE(chunk, static_cast<std::uint32_t>(run.offset));
    PutBytes(chunk, next.bmp + run.offset * unit, run.count * unit);
    pos = run.offset + run.count;
  }
  return 1;
}

}  // namespace

bool FindChangedRun(const std::uint8_t* previous, const std::uint8_t* next, std::size_t unitCount, unsigned unit,
                    std::size_t pos, DeltaRun& run) {
  switch (unit) {
    case 1: return FindRun<1>(previous, next, unitCount, pos, run);
    case 2: return FindRun<2>(previous, next, unitCount, pos, run);
    case 4: return FindRun<4>(previous, next, unitCount, pos, run);
    default: return false;
  }
}

int WriteDeltaChunk(ConversionObserver& observer, std::FILE* out, unsigned unit, const Dib& previous, const Dib& next,
                    OutputBlock& chunk) {
  ClearBlock(chunk);
  const std::size_t start = BeginBlockHunk(chunk, kIdRdlt);
  if (!EncodeUnits(observer, previous, next, unit, chunk)) return 0;
  // The terminator and the chunk's size: a chunk whose size was not stored
  // is as lost as a record that was not written.
  PutU32LE(chunk, 0);
  if (!EndBlockHunk(chunk, start)) {
    ReportWriteFailure(observer, kErrorDeltafileWrite);
    return 0;
  }
  // The whole chunk in one checked write; a file that ends inside the
  // chunk's header failed to open the chunk, one that ends later in its
  // records.
  std::size_t failedPart = 0;
  errno = 0;
  if (!WriteBlock(chunk, out, failedPart, &observer)) {
    // The failed write leaves the system's reason in errno for the terminal.
    ReportWriteFailure(observer, failedPart == 0 ? kErrorDeltaChunk : kErrorDeltafileWrite, errno);
    return 0;
  }
  return 1;
}
