#include "resio/pcx_decode.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint8_t kRunMark = 0xC0;
constexpr std::uint8_t kCountBits = 0x3F;

}  // namespace

bool DecodePcxRunsPlain(PcxRunInput& input, std::uint8_t* out, std::size_t length) {
  std::size_t done = 0;
  for (; done < length && input.runLeft > 0; --input.runLeft) out[done++] = input.runValue;
  while (done < length && input.next != input.end) {
    const std::uint8_t byte = *input.next++;
    if (byte < kRunMark) {
      out[done++] = byte;
      continue;
    }
    if (input.next == input.end) break;
    input.runValue = *input.next++;
    input.runLeft = byte & kCountBits;
    for (; done < length && input.runLeft > 0; --input.runLeft) out[done++] = input.runValue;
  }
  return done == length;
}

void SpreadTwoBitsPlain(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    for (unsigned k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>((packed[i] >> (6 - 2 * k)) & 3);
  }
}

#if defined(__x86_64__)

namespace {

// The bulk decoder works on blocks of 64 bytes of data. Which bytes of a
// block are run codes follows from which bytes have their two top bits set
// ("high" bytes) alone, computed for the whole block at once: in a stretch
// of high bytes that follows a byte that is not part of a code, the first,
// third, ... bytes are codes and the others their repeated values, so the
// codes are the bits of each stretch at an even distance from its start.
// The decoder then goes from code to code, copying the data bytes between
// two codes and storing each run, in steps of 16 bytes that may pass the
// end of what they produce: no branch depends on the kind of each byte.
constexpr std::uint64_t kEvenBits = 0x5555555555555555u;

// The run codes of the block whose high bytes are `high`. `valueFirst`:
// byte 0 is the value of a code that ended the block before.
std::uint64_t RunCodes(std::uint64_t high, bool valueFirst) {
  if (valueFirst) high &= ~std::uint64_t{1};
  const std::uint64_t starts = high & ~(high << 1);
  // Adding a stretch's start bit carries through the stretch and clears it:
  // the bits that change are the stretches that start at an even bit.
  const std::uint64_t evenStretches = ((high + (starts & kEvenBits)) ^ high) & high;
  return (evenStretches & kEvenBits) | (high & ~evenStretches & ~kEvenBits);
}

// The high bytes of a block. Unsigned comparison: a byte is high when its
// maximum with 0xC0 is itself.
std::uint64_t HighBytes(const std::uint8_t* block) {
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kRunMark));
  std::uint64_t high = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, mark), bytes)));
    high |= std::uint64_t{bits} << (16 * i);
  }
  return high;
}

// Sixteen copies of each byte value: a run is stored from here in steps of
// 16 bytes.
struct alignas(16) SixteenBytes {
  std::uint8_t bytes[16];
};
constexpr std::array<SixteenBytes, 256> MakeFills() {
  std::array<SixteenBytes, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    for (std::uint8_t& byte : table[value].bytes) byte = static_cast<std::uint8_t>(value);
  }
  return table;
}
constexpr std::array<SixteenBytes, 256> kFills = MakeFills();

constexpr std::size_t kBlock = 64;
constexpr std::size_t kStep = 16;
// The bulk decoder's stores may pass what it produces by less than this.
constexpr std::size_t kSlack = 16;
// It reads a block and 16 bytes more (the steps that copy its last data
// bytes).
constexpr std::size_t kInput = kBlock + kStep;
// The most a block produces: 32 runs of 63.
constexpr std::size_t kMostBlockOutput = kBlock / 2 * kCountBits;

// Decodes the codes `codes` of the block at `in`, from position `from` on.
// The first step of a stretch or a run is taken whatever its length, so
// that only the longer ones branch. Checked: stops before a code whose
// output would pass `limit`, `from` at that code, and gives false.
template <bool kChecked>
bool DecodeBlockCodes(const std::uint8_t* in, std::uint64_t codes, std::size_t& from, std::uint8_t* out,
                      std::size_t& done, std::size_t limit) {
  // Worked on in locals, so that the counts stay in registers whether or
  // not the call is inlined.
  std::size_t next = from, produced = done;
  bool whole = true;
  while (codes) {
    const auto at = static_cast<std::size_t>(std::countr_zero(codes));
    codes &= codes - 1;
    const std::size_t literals = at - next;
    const std::size_t count = in[at] & kCountBits;
    if (kChecked && produced + literals + count > limit) {
      whole = false;
      break;
    }
    std::memcpy(out + produced, in + next, kStep);
    for (std::size_t i = kStep; i < literals; i += kStep) std::memcpy(out + produced + i, in + next + i, kStep);
    produced += literals;
    const SixteenBytes& fill = kFills[in[at + 1]];
    std::memcpy(out + produced, fill.bytes, kStep);
    for (std::size_t i = kStep; i < count; i += kStep) std::memcpy(out + produced + i, fill.bytes, kStep);
    produced += count;
    next = at + 2;
  }
  from = next;
  done = produced;
  return whole;
}

// Decodes whole codes from `next` (up to `end`) into `out` while there is
// room for them: it stops before the first code that would end within
// kSlack bytes of `room`, or when fewer than kInput bytes of data are left.
// Gives the bytes produced and moves `next` past the codes decoded. Blocks
// far enough from the end of the output are decoded without a check at
// each code.
std::size_t DecodeBulk(const std::uint8_t*& next, const std::uint8_t* end, std::uint8_t* out, std::size_t room) {
  if (room < kSlack) return 0;
  const std::size_t limit = room - kSlack;
  const std::uint8_t* in = next;
  std::size_t done = 0;
  std::size_t first = 0;  // 1: the block's first byte is the value of the code that ended the block before
  while (static_cast<std::size_t>(end - in) >= kInput) {
    const std::uint64_t runs = RunCodes(HighBytes(in), first != 0);
    std::size_t at = first;
    bool whole = true;
    if (limit - done >= kMostBlockOutput + kBlock) {
      DecodeBlockCodes<false>(in, runs, at, out, done, limit);
    } else {
      whole = DecodeBlockCodes<true>(in, runs, at, out, done, limit);
    }
    if (whole && at <= kBlock) {
      const std::size_t literals = kBlock - at;
      whole = done + literals <= limit;
      if (whole) {
        for (std::size_t i = 0; i < literals; i += kStep) std::memcpy(out + done + i, in + at + i, kStep);
        done += literals;
      }
    }
    // Back at the first block byte not decoded.
    if (!whole) {
      next = in + at;
      return done;
    }
    first = at > kBlock ? 1 : 0;
    in += kBlock;
  }
  next = in + first;
  return done;
}

}  // namespace

bool DecodePcxRunsSse2(PcxRunInput& input, std::uint8_t* out, std::size_t length) {
  std::size_t done = input.runLeft < length ? input.runLeft : length;
  std::memset(out, input.runValue, done);
  input.runLeft -= done;
  if (length - done > kSlack) done += DecodeBulk(input.next, input.end, out + done, length - done);
  // The last codes, where a run may pass the end of the output or the data
  // may end, one by one.
  return DecodePcxRunsPlain(input, out + done, length - done);
}

// Sixteen bytes give sixty-four pixels: the four pixels of every byte are
// shifted down into four vectors, which two rounds of interleaving put in
// pixel order.
void SpreadTwoBitsSse2(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes) {
  const __m128i low = _mm_set1_epi8(3);
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16, out += 64) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + i));
    const __m128i p0 = _mm_and_si128(_mm_srli_epi16(b, 6), low);
    const __m128i p1 = _mm_and_si128(_mm_srli_epi16(b, 4), low);
    const __m128i p2 = _mm_and_si128(_mm_srli_epi16(b, 2), low);
    const __m128i p3 = _mm_and_si128(b, low);
    const __m128i firstHalves = _mm_unpacklo_epi8(p0, p1), secondHalves = _mm_unpacklo_epi8(p2, p3);
    const __m128i firstHighs = _mm_unpackhi_epi8(p0, p1), secondHighs = _mm_unpackhi_epi8(p2, p3);
    auto* to = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(firstHalves, secondHalves));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(firstHalves, secondHalves));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(firstHighs, secondHighs));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(firstHighs, secondHighs));
  }
  SpreadTwoBitsPlain(out, packed + i, bytes - i);
}

#endif  // __x86_64__
