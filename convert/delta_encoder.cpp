#include "convert/delta_encoder.h"

#include <bit>
#include <cstring>

#include "convert/converter_state.h"
#include "convert/fli_writer.h"
#include "resio/checked_write.h"
#include "resio/kxiff.h"

namespace {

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

void StoreU32LE(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

bool WriteU32(std::uint32_t value, std::FILE* stream) {
  std::uint8_t bytes[4];
  StoreU32LE(bytes, value);
  return CheckedWrite(bytes, sizeof bytes, 1, stream) == 1;
}

// The records of one delta chunk, written to `out` as each run is found.
int EncodeUnits(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next, unsigned unit) {
  // A later frame of another size or depth would be compared past one of the
  // two pixel arrays.
  if (previous.imageSize != next.imageSize || (previous.imageSize && (!previous.bmp || !next.bmp))) {
    ShowConverterError(dialog, kErrorFrameSizeDiffers);
    return 0;
  }
  const std::size_t unitCount = previous.imageSize / unit;
  DeltaRun run;
  std::size_t pos = 0;
  while (FindChangedRun(previous.bmp, next.bmp, unitCount, unit, pos, run)) {
    if (!WriteU32(static_cast<std::uint32_t>(run.count), out) ||
        !WriteU32(static_cast<std::uint32_t>(run.offset), out) ||
        CheckedWrite(next.bmp + run.offset * unit, run.count * unit, 1, out) != 1) {
      ShowConverterError(dialog, kErrorDeltafileWrite);
      return 0;
    }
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

int EncodeBytes(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next) {
  return EncodeUnits(dialog, out, previous, next, 1);
}
int EncodeWords(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next) {
  return EncodeUnits(dialog, out, previous, next, 2);
}
int EncodeDwords(Host* dialog, std::FILE* out, const Dib& previous, const Dib& next) {
  return EncodeUnits(dialog, out, previous, next, 4);
}

int WriteDeltaFrame(Host* dialog, ConverterState& run, const Dib& previous, const Dib& next) {
  std::FILE* out = run.output.get();
  if (run.outputType == kOutputFli) {
    // An FLI frame has no chunk of its own; it counts whatever the writer gave.
    const int written = WriteFliDeltaFrame(dialog, out, previous, next);
    ++run.framesWritten;
    if (!written) run.failed = true;
    return written;
  }
  HunkState chunk{};
  if (!BeginHunk(chunk, out, kIdRdlt)) {
    ReportError(run, dialog, kErrorDeltaChunk);
    return 0;
  }
  int encoded = 0;
  switch (run.outputType) {
    case 0: encoded = EncodeBytes(dialog, out, previous, next); break;
    case 1: encoded = EncodeWords(dialog, out, previous, next); break;
    case 2: encoded = EncodeDwords(dialog, out, previous, next); break;
    default: ReportError(run, dialog, kErrorInvalidDeltaFormat); return 0;
  }
  if (!encoded) {
    run.failed = true;
    return 0;
  }
  // The terminator, and the size patch of the chunk: a chunk whose size
  // was not stored is as lost as a record that was not written.
  if (!WriteU32(0, out) || !EndHunk(chunk, out)) {
    ReportError(run, dialog, kErrorDeltafileWrite);
    return 0;
  }
  ++run.framesWritten;
  return 1;
}
