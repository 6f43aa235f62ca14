#include "resio/pcx_decode.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "resio/processor_features.h"

namespace {

constexpr std::uint8_t kRunMark = 0xC0;
constexpr std::uint8_t kCountBits = 0x3F;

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

// The `k`-th (from 0) set bit of `mask`, alone.
std::uint64_t DepositBit(std::uint64_t mask, std::size_t k) {
  for (; k > 0; --k) mask &= mask - 1;
  return mask & (~mask + 1);
}

// Where the decoding of the block at `in` goes on from: past the value of
// a run code that ended the block before, or at the code that ended it
// when a form left that code out (a run of one).
const std::uint8_t* BlockStart(const std::uint8_t* in, bool valueFirst, std::size_t consumed) {
  return valueFirst && consumed == 0 ? in - 1 : in + consumed;
}

// A block as a form prepares it for DecodeBlockCodes: the bytes to decode
// from `first` to `count`, the run codes among them, and whether the
// block's last byte is a code (its value is the next block's first byte).
struct PreparedBlock {
  const std::uint8_t* bytes;
  std::uint64_t runs;
  std::size_t first;
  std::size_t count;
  std::uint64_t kept;  // the block bytes that `bytes` holds, in order
  bool endsWithCode;
  // The form decoded the whole block itself, the value of a code at its
  // end with it, into the output it was given: this many bytes.
  bool decoded = false;
  std::size_t produced = 0;
};

// Reads a block and 16 bytes more (the steps that copy its last data
// bytes), hence kPcxBulkInput. Blocks far enough from the end of the
// output are decoded without a check at each code, or whole by the form
// when it is given the output.
template <typename Form>
[[gnu::always_inline]] inline std::size_t DecodeBulk(const std::uint8_t*& next, const std::uint8_t* end,
                                                     std::uint8_t* out, std::size_t room) {
  if (room < kPcxBulkSlack) return 0;
  const std::size_t limit = room - kPcxBulkSlack;
  alignas(64) std::uint8_t scratch[kBlock + kPcxBulkSlack + 1] = {};
  const std::uint8_t* in = next;
  std::size_t done = 0;
  std::size_t consumed = 0;  // 1: the block's first byte was the value of the code before
  bool valueFirst = false;   // the block's first byte is the value of a code
  while (static_cast<std::size_t>(end - in) >= kPcxBulkInput) {
    const bool roomForWhole = limit - done >= kMostBlockOutput + kBlock;
    const PreparedBlock block = Form::Prepare(in, valueFirst, consumed, scratch, roomForWhole ? out + done : nullptr);
    if (block.decoded) {
      done += block.produced;
      valueFirst = block.endsWithCode;
      consumed = valueFirst ? 1 : 0;
      in += kBlock;
      continue;
    }
    std::size_t at = block.first;
    bool whole = true;
    if (roomForWhole) {
      DecodeBlockCodes<false>(block.bytes, block.runs, at, out, done, limit);
    } else {
      whole = DecodeBlockCodes<true>(block.bytes, block.runs, at, out, done, limit);
    }
    if (whole && at <= block.count) {
      const std::size_t literals = block.count - at;
      whole = done + literals <= limit;
      if (whole) {
        for (std::size_t i = 0; i < literals; i += kStep) std::memcpy(out + done + i, block.bytes + at + i, kStep);
        done += literals;
      }
    }
    if (!whole) {
      // Back at the first block byte not decoded: the one after the last
      // byte decoded, which may be a code the form left out.
      if (at == block.first) {
        next = BlockStart(in, valueFirst, consumed);
      } else {
        const auto last = static_cast<std::size_t>(std::countr_zero(DepositBit(block.kept, at - 1)));
        next = in + last + 1;
      }
      return done;
    }
    valueFirst = block.endsWithCode;
    consumed = at > block.count ? 1 : 0;
    in += kBlock;
  }
  next = BlockStart(in, valueFirst, consumed);
  return done;
}

// The forms that decode the block's own bytes: only the high bytes differ.
template <std::uint64_t (*HighBytes)(const std::uint8_t*)>
struct InPlaceForm {
  static PreparedBlock Prepare(const std::uint8_t* in, bool valueFirst, std::size_t consumed, std::uint8_t*,
                               std::uint8_t*) {
    const std::uint64_t runs = RunCodes(HighBytes(in), valueFirst);
    return {in, runs, consumed, kBlock, ~std::uint64_t{0}, (runs >> 63) != 0};
  }
};

std::uint64_t HighBytesPlain(const std::uint8_t* block) {
  std::uint64_t high = 0;
  for (unsigned i = 0; i < 64; ++i) high |= std::uint64_t{block[i] >= kRunMark} << i;
  return high;
}

std::size_t DecodeBulkPlain(const std::uint8_t*& next, const std::uint8_t* end, std::uint8_t* out, std::size_t room) {
  return DecodeBulk<InPlaceForm<HighBytesPlain>>(next, end, out, room);
}

constexpr std::array<std::uint32_t, 256> MakeTwoBitSpread() {
  std::array<std::uint32_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    // Byte k of the word (in memory order) is pixel k, from the top bits.
    const std::uint8_t pixels[4] = {static_cast<std::uint8_t>(b >> 6), static_cast<std::uint8_t>((b >> 4) & 3),
                                    static_cast<std::uint8_t>((b >> 2) & 3), static_cast<std::uint8_t>(b & 3)};
    for (unsigned k = 0; k < 4; ++k) {
      const unsigned shift = std::endian::native == std::endian::little ? 8 * k : 8 * (3 - k);
      table[b] |= std::uint32_t{pixels[k]} << shift;
    }
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kTwoBitSpread = MakeTwoBitSpread();

void SpreadTwoBitsPlain(std::uint8_t* out, const std::uint8_t* packed, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) std::memcpy(out + 4 * i, &kTwoBitSpread[packed[i]], 4);
}

#if defined(__x86_64__)

std::uint64_t HighBytesSse2(const std::uint8_t* block) {
  // Unsigned comparison: a byte is high when its maximum with 0xC0 is itself.
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kRunMark));
  std::uint64_t high = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, mark), bytes)));
    high |= std::uint64_t{bits} << (16 * i);
  }
  return high;
}

std::size_t DecodeBulkSse2(const std::uint8_t*& next, const std::uint8_t* end, std::uint8_t* out, std::size_t room) {
  return DecodeBulk<InPlaceForm<HighBytesSse2>>(next, end, out, room);
}

// With AVX-512 the runs of one (the codes that store bytes of 0xC0 and
// above, in some pictures every fourth byte) leave the loop over codes:
// the block's bytes are compressed to all but those codes first, and only
// the other codes are gone through. A block of many runs (short runs are
// most codes of many 256-colour pictures) is decoded without a loop over
// its codes: each code and each data byte is a token, whose value and
// length (a data byte's is 1) are compressed to one vector each, in order.
// The output position where each token starts gets the token's number;
// carried forward over the positions between, the numbers select each
// output byte's value from the token values, 64 at a time.
#define VORK_PCX_AVX512 gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

// Carries the largest byte so far forward over the 64 bytes of `x`.
[[VORK_PCX_AVX512]] inline __m512i CarryLargestForward(__m512i x) {
  alignas(64) static constexpr std::array<std::uint8_t, 64> kPositions = [] {
    std::array<std::uint8_t, 64> p{};
    for (unsigned i = 0; i < 64; ++i) p[i] = static_cast<std::uint8_t>(i);
    return p;
  }();
  const __m512i positions = _mm512_load_si512(kPositions.data());
  for (unsigned shift = 1; shift < 64; shift *= 2) {
    const __m512i from = _mm512_sub_epi8(positions, _mm512_set1_epi8(static_cast<char>(shift)));
    const std::uint64_t moved = ~std::uint64_t{0} << shift;
    x = _mm512_max_epu8(x, _mm512_maskz_permutexvar_epi8(moved, from, x));
  }
  return x;
}

// Blocks with at least this many runs longer than one are decoded as
// tokens.
constexpr int kManyRuns = 12;

struct CompressedForm {
  [[VORK_PCX_AVX512]] static PreparedBlock Prepare(const std::uint8_t* in, bool valueFirst, std::size_t consumed,
                                                   std::uint8_t* scratch, std::uint8_t* out) {
    const __m512i block = _mm512_loadu_si512(in);
    const std::uint64_t codes =
        RunCodes(_mm512_cmpge_epu8_mask(block, _mm512_set1_epi8(static_cast<char>(kRunMark))), valueFirst);
    const std::uint64_t ones = codes & _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8(static_cast<char>(kRunMark | 1)));
    const bool endsWithCode = (codes >> 63) != 0;
    if (out && std::popcount(codes & ~ones) >= kManyRuns) {
      return {nullptr, 0, 0, 0, 0, endsWithCode, true, DecodeTokens(in, block, codes, consumed, out)};
    }
    const std::uint64_t kept = ~ones & ~std::uint64_t{consumed};
    _mm512_storeu_si512(scratch, _mm512_maskz_compress_epi8(kept, block));
    const auto count = static_cast<std::size_t>(std::popcount(kept));
    // The value of a code that is the block's last byte.
    scratch[count] = in[kBlock];
    return {scratch, _pext_u64(codes & ~ones, kept), 0, count, kept, endsWithCode};
  }

  // Gives the bytes produced, which stay below kMostBlockOutput + kBlock.
  [[VORK_PCX_AVX512]] static std::size_t DecodeTokens(const std::uint8_t* in, __m512i bytes, std::uint64_t codes,
                                                      std::size_t consumed, std::uint8_t* out) {
    const __m512i after = _mm512_loadu_si512(in + 1);
    // Every byte but the values of codes starts a token.
    const std::uint64_t starts = ~((codes << 1) | std::uint64_t{consumed});
    const __m512i values = _mm512_maskz_compress_epi8(starts, _mm512_mask_blend_epi8(codes, bytes, after));
    const __m512i lengths = _mm512_maskz_compress_epi8(
        starts, _mm512_mask_blend_epi8(codes, _mm512_set1_epi8(1),
                                       _mm512_and_si512(bytes, _mm512_set1_epi8(static_cast<char>(kCountBits)))));
    const auto total =
        static_cast<std::size_t>(_mm512_reduce_add_epi64(_mm512_sad_epu8(lengths, _mm512_setzero_si512())));
    alignas(64) std::uint8_t tokenLengths[kBlock];
    _mm512_store_si512(tokenLengths, lengths);
    // The token numbers where the tokens start, zero between; a token of no
    // length gives way to the one after it.
    alignas(64) std::uint8_t firsts[kMostBlockOutput + 2 * kBlock];
    for (std::size_t at = 0; at <= total; at += kBlock) _mm512_store_si512(firsts + at, _mm512_setzero_si512());
    const auto tokens = static_cast<unsigned>(std::popcount(starts));
    for (std::size_t token = 0, at = 0; token < tokens; at += tokenLengths[token++])
      firsts[at] = static_cast<std::uint8_t>(token);
    __m512i carried = _mm512_setzero_si512();
    for (std::size_t at = 0; at < total; at += kBlock) {
      const __m512i numbers = _mm512_max_epu8(CarryLargestForward(_mm512_load_si512(firsts + at)), carried);
      _mm512_storeu_si512(out + at, _mm512_permutexvar_epi8(numbers, values));
      carried = _mm512_permutexvar_epi8(_mm512_set1_epi8(kBlock - 1), numbers);
    }
    return total;
  }
};

[[VORK_PCX_AVX512, gnu::flatten]] std::size_t DecodeBulkAvx512(const std::uint8_t*& next, const std::uint8_t* end,
                                                               std::uint8_t* out, std::size_t room) {
  return DecodeBulk<CompressedForm>(next, end, out, room);
}
#undef VORK_PCX_AVX512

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

#endif

}  // namespace

const std::vector<PcxKernels>& RunnablePcxKernels() {
  static const std::vector<PcxKernels> forms = [] {
    std::vector<PcxKernels> f{{"plain", DecodeBulkPlain, SpreadTwoBitsPlain}};
#if defined(__x86_64__)
    f.push_back({"sse2", DecodeBulkSse2, SpreadTwoBitsSse2});
    if (ProcessorHasAvx512Vbmi2()) f.push_back({"avx512", DecodeBulkAvx512, SpreadTwoBitsSse2});
#endif
    return f;
  }();
  return forms;
}

const PcxKernels& ChosenPcxKernels() {
  static const PcxKernels& chosen = RunnablePcxKernels().back();
  return chosen;
}

bool DecodePcxRuns(PcxRunInput& input, std::uint8_t* out, std::size_t length, PcxBulkDecode bulk) {
  std::size_t done = input.runLeft < length ? input.runLeft : length;
  std::memset(out, input.runValue, done);
  input.runLeft -= done;
  if (length - done > kPcxBulkSlack) done += bulk(input.next, input.end, out + done, length - done);
  // The last codes, where a run may pass the end of the output or the data
  // may end, one by one.
  const std::uint8_t* in = input.next;
  const std::uint8_t* const end = input.end;
  while (done < length && in != end) {
    const std::uint8_t byte = *in++;
    if (byte < kRunMark) {
      out[done++] = byte;
      continue;
    }
    if (in == end) break;
    const std::uint8_t value = *in++;
    const std::size_t count = byte & kCountBits;
    const std::size_t fits = count < length - done ? count : length - done;
    std::memset(out + done, value, fits);
    done += fits;
    input.runValue = value;
    input.runLeft = count - fits;
  }
  input.next = in;
  return done == length;
}
