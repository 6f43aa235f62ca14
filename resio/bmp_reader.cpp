#include "resio/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "exec/failure_notes.h"
#include "resio/byte_reader.h"
#include "resio/picture_rows.h"
#include "resio/reader_kernels.h"
#include "resio/true_colour_rows.h"

namespace {

constexpr const char* kModule = "resio/LOADBMP";
// The positions the BMP reader's failure notes carry.
constexpr int kLineRle4 = 201;
constexpr int kLineShortStatedData = 297;
constexpr int kLineBitFields = 390;
constexpr int kLineBitCount = 413;
constexpr int kLineHeaderSize = 547;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2ShortHeaderSize = 16;
constexpr std::uint32_t kOs2HeaderSize = 64;

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;
constexpr std::uint32_t kCompressionJpeg = 4;
constexpr std::uint32_t kCompressionPng = 5;
constexpr std::uint32_t kCompressionAlphaBitFields = 6;
// The codes of OS/2 2.x headers where they differ.
constexpr std::uint32_t kCompressionOs2Huffman1D = 3;
constexpr std::uint32_t kCompressionOs2Rle24 = 4;

int Refuse(int line, int condition, const std::string& reason) { return NoteFailure(kModule, line, condition, reason); }

// The info header and its later, longer forms: they all begin with the
// 40-byte info header's fields; what follows is not used.
bool IsInfoHeaderSize(std::uint32_t size) {
  return size == kInfoHeaderSize || size == 52 || size == 56 || size == 108 || size == 124;
}

bool IsTakenBitCount(std::uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Start of the stored row that holds picture row y (rows are stored bottom
// row first, or top row first when the height was negative).
const std::uint8_t* StoredRow(const PictureRecord& picture, int y) {
  const int stored = picture.rowsTopFirst ? y : picture.height - 1 - y;
  return picture.pixels + static_cast<std::size_t>(stored) * picture.bitmap.rowBytes;
}

}  // namespace

bool IsBmp(std::FILE* stream) {
  std::uint8_t start[2];
  if (PeekStreamStart(stream, start, sizeof start) < sizeof start) return false;
  return start[0] == 'B' && start[1] == 'M';
}

namespace {

// The bytes of the front of a file that always hold its headers and colour
// table: the longest info header and a table of 256 entries of 4 bytes.
constexpr std::size_t kLongestFront = kFileHeaderSize + 124 + 256 * 4;
// Pixel data starting further in than this is read with the whole file.
constexpr std::uint32_t kFarthestDirectData = 65536;

// Where uncompressed rows come from: the file's bytes in memory, or the open
// stream, read straight into the rows' block.
struct RowSource {
  std::FILE* stream = nullptr;  // null: the rows are in the reader's bytes
  std::uint64_t length = 0;     // the whole file's length
  bool rowsForFrame = false;    // rows that are a frame's rows are read with room for its header
};

int LoadBmpFrom(const std::uint8_t* data, std::size_t size, const RowSource& source, PictureRecord& picture);

}  // namespace

int LoadBmp(std::FILE* stream, PictureRecord& picture, const PictureLoadOptions& options) {
  // A picture of uncompressed rows is read in two parts: its front (the
  // headers and colour table), then its rows straight into their block, so
  // they are not read into one buffer and copied into another. Run-length
  // pictures, and any file this does not suit, are read whole.
  std::uint8_t start[34] = {};
  const std::size_t started = PeekStreamStart(stream, start, sizeof start);
  const std::uint32_t headerSize = LoadU32LE(start + kFileHeaderSize);
  const std::uint32_t dataOffset = LoadU32LE(start + 10);
  const std::uint32_t compression = LoadU32LE(start + 30);
  const bool uncompressed = headerSize == kCoreHeaderSize || headerSize == kOs2ShortHeaderSize ||
                            compression == kCompressionNone || compression == kCompressionBitFields ||
                            compression == kCompressionAlphaBitFields;
  const std::int64_t length = started == sizeof start ? StreamLength(stream) : -1;
  if (uncompressed && dataOffset <= kFarthestDirectData && length > 0) {
    const std::size_t frontSize = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), std::max<std::size_t>(dataOffset, kLongestFront)));
    PictureBytes front(frontSize);
    if (std::fread(front.data(), 1, frontSize, stream) != frontSize) return 0;
    RowSource source;
    source.stream = stream;
    source.length = static_cast<std::uint64_t>(length);
    source.rowsForFrame = options.rowsForFrame;
    const int loaded = LoadBmpFrom(front.data(), front.size(), source, picture);
    std::rewind(stream);
    return loaded;
  }
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return 0;
  return LoadBmpFromMemory(bytes.data(), bytes.size(), picture);
}

int LoadBmpFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  RowSource source;
  source.length = size;
  return LoadBmpFrom(data, size, source, picture);
}

namespace {

// What a refusal says after the picture's name.
std::string BitsText(unsigned bits) { return std::to_string(bits) + "-bit"; }

int LoadBmpFrom(const std::uint8_t* data, std::size_t size, const RowSource& source, PictureRecord& picture) {
  ByteReader reader(data, size);
  const std::uint8_t* fileHeader = nullptr;
  if (!reader.Take(kFileHeaderSize, fileHeader) || fileHeader[0] != 'B' || fileHeader[1] != 'M') return 0;
  const std::uint32_t fileSize = LoadU32LE(fileHeader + 2);
  const std::uint32_t dataOffset = LoadU32LE(fileHeader + 10);
  // What the file-size field leaves for the pixel data: the bytes from the
  // data offset to the stated end, as an unsigned 32-bit number, so a field
  // that is too small wraps round and passes the size check below. Counting
  // from the data offset, not from a full colour table, keeps files whose
  // table is shorter than 2^bit count entries (as the colours-used field
  // allows) from being refused as short.
  const std::uint32_t statedSize = fileSize - dataOffset;

  std::uint32_t headerSize = 0;
  if (!reader.ReadU32LE(headerSize)) return 0;
  const bool core = headerSize == kCoreHeaderSize;
  // OS/2 2.x headers: the info header's fields up to the bit count (16
  // bytes) or all of them and more (64 bytes), with codes of their own for
  // two compressions.
  const bool os2 = headerSize == kOs2ShortHeaderSize || headerSize == kOs2HeaderSize;
  if (!core && !os2 && !IsInfoHeaderSize(headerSize)) {
    return Refuse(kLineHeaderSize, kConditionRefused,
                  "a header of " + std::to_string(headerSize) + " bytes is not read");
  }

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kCompressionNone;
  std::uint32_t imageSize = 0;
  const std::uint8_t* body = nullptr;
  if (core) {
    if (!reader.Take(8, body)) return 0;
    width = LoadU16LE(body);
    height = LoadU16LE(body + 2);
    bitCount = LoadU16LE(body + 6);
  } else {
    if (!reader.Take(headerSize - 4, body)) return 0;
    width = static_cast<std::int32_t>(LoadU32LE(body));
    height = static_cast<std::int32_t>(LoadU32LE(body + 4));
    bitCount = LoadU16LE(body + 10);
    if (headerSize > kOs2ShortHeaderSize) {
      compression = LoadU32LE(body + 12);
      imageSize = LoadU32LE(body + 16);
    }
  }
  // A negative height: the rows are stored top row first.
  const bool topFirst = height < 0;
  if (topFirst) height = -height;
  const std::uint64_t rowBytes = width > 0 ? ((std::uint64_t{bitCount} * width + 31) / 32) * 4 : 0;
  picture.width = static_cast<std::int16_t>(width);
  picture.height = static_cast<std::int16_t>(height);
  picture.bitmap.rowBytes = static_cast<std::uint16_t>(rowBytes);
  picture.aspect = 1.0;
  picture.depth = static_cast<std::int16_t>(bitCount);
  picture.rowsTopFirst = topFirst;

  // Compressions other than run-length data and bit fields would be taken
  // as raw rows and give a picture of noise. OS/2 2.x headers number two of
  // theirs differently (Huffman 1D for 1-bit pictures, RLE24 for 24-bit
  // ones), and some files with the 40-byte header use those codes too, while
  // JPEG data has a bit count of 0.
  const bool os2Codes = os2 || (compression == kCompressionOs2Huffman1D && bitCount == 1) ||
                        (compression == kCompressionOs2Rle24 && bitCount == 24);
  if (os2Codes && compression == kCompressionOs2Huffman1D) {
    return Refuse(__LINE__, kConditionRefused, "Huffman 1D is not read");
  }
  if (os2Codes && compression == kCompressionOs2Rle24) return Refuse(__LINE__, kConditionRefused, "RLE24 is not read");
  if (compression == kCompressionJpeg) return Refuse(__LINE__, kConditionRefused, "JPEG data is not read");
  if (compression == kCompressionPng) return Refuse(__LINE__, kConditionRefused, "PNG data is not read");
  if (compression > (os2 ? kCompressionRle4 : kCompressionAlphaBitFields)) {
    return Refuse(__LINE__, kConditionRefused, "compression " + std::to_string(compression) + " is not read");
  }
  const bool bitFields = compression == kCompressionBitFields || compression == kCompressionAlphaBitFields;
  if (!IsTakenBitCount(bitCount)) {
    return Refuse(kLineBitCount, kConditionRefused, "a bit count of " + std::to_string(bitCount) + " is not read");
  }
  // Each run-length code writes pixels of its own size; bit fields describe
  // pixels of 16 or 32 bits.
  if (compression == kCompressionRle8 && bitCount != 8) {
    return Refuse(__LINE__, kConditionRefused, "RLE8 on " + BitsText(bitCount) + " pixels is not read");
  }
  if (compression == kCompressionRle4 && bitCount != 4) {
    return Refuse(kLineRle4, kConditionRefused, "RLE4 on " + BitsText(bitCount) + " pixels is not read");
  }
  if (bitFields && bitCount != 16 && bitCount != 32) {
    return Refuse(kLineBitFields, kConditionRefused, "bit fields on " + BitsText(bitCount) + " pixels are not read");
  }
  // Sizes must fit the record's signed 16-bit fields and its 16-bit stride,
  // and the area the limit, since run-length data of a few bytes may fill
  // any area.
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide || rowBytes > UINT16_MAX ||
      !FrameSizeTaken(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    return Refuse(__LINE__, kConditionRefused,
                  "a size of " + std::to_string(width) + " x " + std::to_string(height) + " is past the limits");
  }
  picture.mode = static_cast<std::int32_t>(compression);
  const bool packed = compression == kCompressionRle8 || compression == kCompressionRle4;
  if (packed) picture.packedSize = imageSize;

  // Pixels of 16 and 32 bits hold their channels where their bit fields
  // say: masks after a 40-byte header, inside the longer ones; without bit
  // fields 5-5-5 and 8-8-8. Their pictures are true colour (24 bits).
  std::size_t tableStart = kFileHeaderSize + headerSize;
  if (bitCount >= 16 && bitCount != 24) {
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bitCount == 32) {
      masks[0] = 0xFF0000;
      masks[1] = 0x00FF00;
      masks[2] = 0x0000FF;
    }
    if (bitFields) {
      const std::uint8_t* fields = nullptr;
      if (headerSize == kInfoHeaderSize) {
        // The masks follow the header (an alpha mask too, with code 6).
        const std::size_t fieldBytes = compression == kCompressionAlphaBitFields ? 16 : 12;
        if (!reader.Seek(tableStart) || !reader.Take(fieldBytes, fields)) return 0;
        tableStart += fieldBytes;
      } else {  // the longer info headers, of 52 bytes and more
        fields = body + 36;
      }
      for (int i = 0; i < 3; ++i) masks[i] = LoadU32LE(fields + 4 * i);
    }
    if (!SetChannelField(masks[0], picture.redField) || !SetChannelField(masks[1], picture.greenField) ||
        !SetChannelField(masks[2], picture.blueField)) {
      return Refuse(kLineBitFields, kConditionRefused, "bit fields that are not one run of bits are not read");
    }
    SetFieldConversion(picture.fields, picture.blueField, picture.greenField, picture.redField);
    picture.depth = 24;
  }

  // The colour table follows the whole header. Pictures of 16 bits and more
  // fetch their colours from the rows and have none.
  if (bitCount < 16) {
    const unsigned entries = 1u << bitCount;
    const std::size_t entrySize = core ? 3 : 4;
    if (!reader.Seek(tableStart)) return 0;
    MemBlock<ColourEntry> palette = AllocateBlock<ColourEntry>(entries);
    if (!palette) return 0;
    for (unsigned i = 0; i < entries; ++i) {
      const std::uint8_t* entry = nullptr;
      if (!reader.Take(entrySize, entry)) return 0;
      palette.get()[i] = ColourEntry{entry[2], entry[1], entry[0], 0};
    }
    picture.palette = palette.release();
    picture.paletteCount = static_cast<std::uint16_t>(entries);
  }
  // From here on every failure releases the colour table again.
  auto fail = [&picture]() {
    MemFree(picture.palette);
    picture.palette = nullptr;
    picture.paletteCount = 0;
    MemFree(picture.pixels ? picture.pixels - picture.frameRoom : nullptr);
    picture.pixels = nullptr;
    picture.frameRoom = 0;
    return 0;
  };

  const std::uint64_t needed = static_cast<std::uint64_t>(height) * rowBytes;
  if (!packed && statedSize < needed) {
    fail();
    return Refuse(kLineShortStatedData, kConditionShortData, "the file states less data than its rows hold");
  }
  // The file must hold the data it is read from; checking before the rows
  // are allocated keeps a lying header from asking for a huge block.
  if (dataOffset > source.length || source.length - dataOffset < (packed ? std::uint64_t{imageSize} : needed)) {
    fail();
    return Refuse(__LINE__, kConditionShortData, "the file is shorter than its rows");
  }
  // Run-length data is read from the reader's bytes only.
  if (packed && source.stream) return fail();
  if (!source.stream && !reader.Seek(dataOffset)) return fail();
  // Uncompressed rows fill the block whole; run-length data may leave
  // pixels out, which stay 0. Stored rows of 1, 4, 8 and 24 bits, bottom
  // row first, are a frame's rows as they stand.
  const bool frameRows = source.rowsForFrame && !packed && !topFirst && bitCount <= 24 && bitCount != 16;
  const std::uint32_t room = frameRows ? FrameRoomBytes(bitCount) : 0;
  MemBlock<std::uint8_t> pixels =
      packed ? AllocateBlock<std::uint8_t>(needed) : AllocateUnfilledBlock<std::uint8_t>(room + needed);
  if (!pixels) return fail();
  picture.pixels = pixels.release() + room;
  picture.frameRoom = room;

  if (packed) {
    const std::uint8_t* packedData = nullptr;
    if (!reader.Take(imageSize, packedData)) return fail();
    if (compression == kCompressionRle4) {
      DecodeBmpRle4(packedData, imageSize, picture);
    } else {
      DecodeBmpRle8(packedData, imageSize, picture);
    }
  } else if (source.stream) {
    if (!ReadStreamRange(source.stream, dataOffset, picture.pixels, static_cast<std::size_t>(needed))) return fail();
  } else if (!reader.ReadBytes(picture.pixels, static_cast<std::size_t>(needed))) {
    return fail();
  }

  // 32-bit pixels whose channels are the first three bytes are rows of four
  // bytes a pixel (the fourth, alpha or nothing, dropped).
  const bool byteChannels =
      picture.redField.mask == 0xFF0000 && picture.greenField.mask == 0xFF00 && picture.blueField.mask == 0xFF;
  switch (bitCount) {
    case 1: picture.fetchPixel = FetchBmp1; break;
    case 4: picture.fetchPixel = FetchBmp4; break;
    case 8: picture.fetchPixel = FetchBmp8; break;
    case 16: picture.fetchPixel = FetchBmpFields16; break;
    case 24: picture.fetchPixel = FetchBmp24; break;
    default: picture.fetchPixel = byteChannels ? FetchBmp32 : FetchBmpFields32; break;
  }
  switch (bitCount) {
    case 16: picture.fetchRow = FetchBmpRowFields16; break;
    case 32: picture.fetchRow = byteChannels ? FetchBmpRow32 : FetchBmpRowFields32; break;
    default: picture.fetchRow = FetchBmpRowAsStored; break;
  }
  return 1;
}

// The stores of the fast path of DecodeBmpRle8: whole 16-byte words, as many
// as `count` needs (at most 16, since a command holds at most 255 bytes).
constexpr std::size_t kRunStore = 16;
constexpr std::size_t kRunReach = 256;

inline void StoreRun(std::uint8_t* to, std::uint8_t value, unsigned count) {
  const std::uint64_t word = value * std::uint64_t{0x0101010101010101};
  std::memcpy(to, &word, 8);
  std::memcpy(to + 8, &word, 8);
  for (unsigned i = kRunStore; i < count; i += kRunStore) {
    std::memcpy(to + i, &word, 8);
    std::memcpy(to + i + 8, &word, 8);
  }
}

inline void StoreLiteral(std::uint8_t* to, const std::uint8_t* from, unsigned count) {
  std::memcpy(to, from, kRunStore);
  for (unsigned i = kRunStore; i < count; i += kRunStore) std::memcpy(to + i, from + i, kRunStore);
}

// Writes a stretch of short runs (1 to 16 bytes each) the way the fast path
// writes each, several commands at a time, from `p` while it is at or
// before `last` in the data and `at` at or before `upTo` in the rows. Gives
// the position after the commands it wrote; `at` moves on with them.
using ShortRunStretch = const std::uint8_t* (*)(const std::uint8_t* p, const std::uint8_t* last, std::uint8_t* pixels,
                                                std::uint64_t& at, std::uint64_t upTo);

#if defined(__x86_64__)

// Run k of eight commands: a 16-byte store of its value at its start, one of
// the four 16-bit starts in `fourStarts`.
template <int k>
__attribute__((target("ssse3"))) inline void StoreShortRun(std::uint8_t* row, __m128i commands,
                                                           std::uint64_t fourStarts) {
  const std::uint64_t start = (fourStarts >> (16 * (k & 3))) & 0xFFFF;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + start), _mm_shuffle_epi8(commands, _mm_set1_epi8(2 * k + 1)));
}

// Eight commands at a time, as long as all eight are short runs: their
// starts are the sums of the counts before them, and each is one 16-byte
// store of its value, in order, so each store's reach past its run is
// overwritten by the next run.
__attribute__((target("ssse3"))) const std::uint8_t* ShortRunStretchSsse3(const std::uint8_t* p,
                                                                          const std::uint8_t* last,
                                                                          std::uint8_t* pixels, std::uint64_t& at,
                                                                          std::uint64_t upTo) {
  const __m128i countMask = _mm_set1_epi16(0x00FF);
  const __m128i longest = _mm_set1_epi16(static_cast<short>(kRunStore));
  for (std::uint64_t to = at; p <= last && to <= upTo; p += 16) {
    const __m128i commands = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i counts = _mm_and_si128(commands, countMask);
    const __m128i notShort =
        _mm_or_si128(_mm_cmpeq_epi16(counts, _mm_setzero_si128()), _mm_cmpgt_epi16(counts, longest));
    if (_mm_movemask_epi8(notShort)) break;
    __m128i ends = _mm_add_epi16(counts, _mm_slli_si128(counts, 2));
    ends = _mm_add_epi16(ends, _mm_slli_si128(ends, 4));
    ends = _mm_add_epi16(ends, _mm_slli_si128(ends, 8));
    const __m128i starts = _mm_sub_epi16(ends, counts);
    const std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(starts));
    const std::uint64_t high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(starts, starts)));
    std::uint8_t* const row = pixels + to;
    StoreShortRun<0>(row, commands, low);
    StoreShortRun<1>(row, commands, low);
    StoreShortRun<2>(row, commands, low);
    StoreShortRun<3>(row, commands, low);
    StoreShortRun<4>(row, commands, high);
    StoreShortRun<5>(row, commands, high);
    StoreShortRun<6>(row, commands, high);
    StoreShortRun<7>(row, commands, high);
    to += (high >> 48) + p[14];
    at = to;
  }
  return p;
}

#endif

}  // namespace

namespace {

// The decoding of DecodeBmpRle8, with stretches of short runs written by
// `kShortRuns` where there is one. After a try of a stretch fails, the
// commands before the next try: from kFirstPause, doubled each time up to
// kLongestPause.
constexpr unsigned kFirstPause = 8;
constexpr unsigned kLongestPause = 1024;

template <ShortRunStretch kShortRuns>
void DecodeRle8(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture) {
  const std::uint64_t rowBytes = picture.bitmap.rowBytes;
  const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(picture.height > 0 ? picture.height : 0);
  if (total == 0) return;
  std::uint8_t* const pixels = picture.pixels;
  // The output position, counted from the start of the bottom stored row:
  // `rowStart` is the start of the current stored row, and `at` may run past
  // its end into the next stored row. `written` is the end of what commands
  // have written so far; no byte from there on has been written.
  std::uint64_t rowStart = 0;
  std::uint64_t at = 0;
  std::uint64_t written = 0;
  const std::uint8_t* p = packed;
  const std::uint8_t* const end = packed + packedSize;
  // The fast path below takes commands that start at or before `fastUpTo`
  // in the rows and at or before `fastEnd` in the data: the reach of their
  // whole stores, and of their loads of literal bytes, stays inside both.
  const bool fastAtAll = total >= kRunReach && packedSize >= 2 + kRunReach;
  const std::uint64_t fastUpTo = fastAtAll ? total - kRunReach : 0;
  const std::uint8_t* const fastEnd = fastAtAll ? end - (2 + kRunReach) : packed;
  while (end - p >= 2) {
    if (fastAtAll && at >= written && at <= fastUpTo) {
      // Runs and literals that start where nothing has been written yet and
      // end well before the last row's end: each is written with whole
      // 16-byte stores, one for the usual short command, that reach up to 15
      // bytes past its end. Those bytes are unwritten, and the next command
      // starts at the first of them; what is left of them when the run of
      // such commands ends is cleared again.
      // Where a short run may begin a stretch of them, the stretch is tried;
      // after a try that wrote nothing, the next few commands are not, the
      // more the more tries fail in a row (data of mixed commands).
      unsigned untried = 0;
      unsigned pause = kFirstPause;
      while (p <= fastEnd) {
        if constexpr (kShortRuns != nullptr) {
          if (untried != 0) {
            --untried;
          } else if (p[0] - 1u < kRunStore) {
            const std::uint8_t* const before = p;
            p = kShortRuns(p, fastEnd, pixels, at, fastUpTo);
            if (p == before) {
              untried = pause;
              pause = std::min(2 * pause, kLongestPause);
            } else {
              pause = kFirstPause;
            }
            if (p > fastEnd || at > fastUpTo) break;
          }
        }
        const unsigned first = p[0];
        const unsigned second = p[1];
        if (first != 0) {
          StoreRun(pixels + at, static_cast<std::uint8_t>(second), first);
          at += first;
          p += 2;
        } else if (second >= 3) {
          StoreLiteral(pixels + at, p + 2, second);
          at += second;
          p += 2 + second + (second & 1);
        } else {
          break;
        }
        if (at > fastUpTo) break;
      }
      written = at;
      if (at < total)
        std::memset(pixels + at, 0, static_cast<std::size_t>(std::min<std::uint64_t>(total - at, kRunStore)));
      if (end - p < 2) return;
    }
    // One command, written exactly: escapes, and the runs and literals the
    // fast path does not take.
    const std::uint8_t first = p[0];
    const std::uint8_t second = p[1];
    p += 2;
    if (first != 0 || second >= 3) {
      const std::uint8_t* from = nullptr;
      unsigned count = first;
      if (first == 0) {  // a stretch of literal bytes, padded to an even count
        count = second;
        if (static_cast<std::size_t>(end - p) < count) return;
        from = p;
        p += count;
        if ((count & 1) && p != end) ++p;
      }
      if (at < total) {
        const std::size_t fits = static_cast<std::size_t>(std::min<std::uint64_t>(total - at, count));
        if (from) {
          std::memcpy(pixels + at, from, fits);
        } else {
          std::memset(pixels + at, second, fits);
        }
        written = std::max(written, at + fits);
      }
      at += count;
      continue;
    }
    if (second == 1) return;  // end of bitmap
    if (second == 0) {        // end of line
      rowStart += rowBytes;
      at = rowStart;
    } else {  // delta: right by dx (past the row's end on into the next rows), then up by dy
      if (end - p < 2) return;
      const std::uint64_t x = at - rowStart + p[0];
      rowStart += (x / rowBytes + p[1]) * rowBytes;
      at = rowStart + x % rowBytes;
      p += 2;
    }
    // The position only moves on: past the last row nothing more is written.
    if (rowStart >= total) return;
  }
}

}  // namespace

void DecodeBmpRle8Plain(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture) {
  const std::uint64_t rowBytes = picture.bitmap.rowBytes;
  const std::uint64_t rows = static_cast<std::uint64_t>(picture.height > 0 ? picture.height : 0);
  const std::uint64_t total = rowBytes * rows;
  if (total == 0) return;
  // Row and column of the next byte, from the start of the bottom stored
  // row; a column past the row's end goes on into the next rows.
  std::uint64_t row = 0, x = 0;
  auto put = [&](std::uint8_t value) {
    const std::uint64_t at = row * rowBytes + x++;
    if (at < total) picture.pixels[at] = value;
  };
  // Past the last row nothing is stored again: only an end of line lowers
  // the place stored to, and to the start of the next row.
  auto pastEnd = [&] { return row * rowBytes + x >= total; };
  std::size_t i = 0;
  while (i + 2 <= packedSize && row < rows) {
    const std::uint8_t first = packed[i], second = packed[i + 1];
    i += 2;
    if (first != 0) {
      unsigned k = 0;
      for (; k < first && !pastEnd(); ++k) put(second);
      x += first - k;
    } else if (second == 0) {  // end of line
      ++row;
      x = 0;
    } else if (second == 1) {  // end of bitmap
      return;
    } else if (second == 2) {  // delta: right by dx, then up by dy
      if (i + 2 > packedSize) return;
      x += packed[i];
      row += x / rowBytes + packed[i + 1];
      x %= rowBytes;
      i += 2;
    } else {  // literal bytes, padded to an even count
      if (i + second > packedSize) return;
      unsigned k = 0;
      for (; k < second && !pastEnd(); ++k) put(packed[i + k]);
      x += second - k;
      i += second + (second & 1u);
    }
  }
}

void DecodeBmpRle4(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture) {
  // Positions count pixels (nibbles) from the start of the bottom stored
  // row, as DecodeBmpRle8 counts bytes: a run past a row's end goes on into
  // the next stored row, and nothing is written past the last one.
  const std::uint64_t rowPixels = std::uint64_t{picture.bitmap.rowBytes} * 2;
  const std::uint64_t total = rowPixels * static_cast<std::uint64_t>(picture.height > 0 ? picture.height : 0);
  if (total == 0) return;
  std::uint8_t* const pixels = picture.pixels;
  auto put = [pixels, total](std::uint64_t at, unsigned value) {
    if (at >= total) return;
    std::uint8_t& byte = pixels[at >> 1];
    byte = (at & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | value)
                    : static_cast<std::uint8_t>((byte & 0x0F) | (value << 4));
  };
  std::uint64_t rowStart = 0;
  std::uint64_t at = 0;
  ByteReader data(packed, packedSize);
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  while (data.ReadU8(first) && data.ReadU8(second)) {
    if (first != 0) {  // a run: the byte's two pixels in turn
      for (unsigned i = 0; i < first; ++i, ++at) put(at, (i & 1) ? second & 0x0F : second >> 4);
      continue;
    }
    if (second >= 3) {  // literal pixels, two a byte, padded to an even byte count
      const std::size_t bytes = (second + 1u) / 2;
      const std::uint8_t* from = nullptr;
      if (!data.Take(bytes, from)) return;
      for (unsigned i = 0; i < second; ++i, ++at) put(at, (i & 1) ? from[i / 2] & 0x0F : from[i / 2] >> 4);
      if (bytes & 1) data.Skip(1);
      continue;
    }
    if (second == 1) return;  // end of bitmap
    if (second == 0) {        // end of line
      rowStart += rowPixels;
      at = rowStart;
    } else {  // delta: right by dx pixels, then up by dy rows
      std::uint8_t dx = 0;
      std::uint8_t dy = 0;
      if (!data.ReadU8(dx) || !data.ReadU8(dy)) return;
      const std::uint64_t x = at - rowStart + dx;
      rowStart += (x / rowPixels + dy) * rowPixels;
      at = rowStart + x % rowPixels;
    }
    if (rowStart >= total) return;
  }
}

#if defined(__x86_64__)
void DecodeBmpRle8Ssse3(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture) {
  DecodeRle8<ShortRunStretchSsse3>(packed, packedSize, picture);
}
#endif

void DecodeBmpRle8(const std::uint8_t* packed, std::size_t packedSize, PictureRecord& picture) {
  ReaderKernelsInUse().decodeBmpRle8(packed, packedSize, picture);
}

int FetchBmp1(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const unsigned index = (StoredRow(picture, y)[x >> 3] >> (7 - (x & 7))) & 1;
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchBmp4(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t byte = StoredRow(picture, y)[x >> 1];
  const unsigned index = (x & 1) ? (byte & 0x0F) : (byte >> 4);
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

int FetchBmp8(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const unsigned index = StoredRow(picture, y)[x];
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

template <unsigned kPixelBytes>
std::uint32_t StoredPixel(const std::uint8_t* row, std::size_t x) {
  if constexpr (kPixelBytes == 2) {
    return LoadU16LE(row + 2 * x);
  } else {
    return LoadU32LE(row + 4 * x);
  }
}

template <unsigned kPixelBytes>
int FetchFields(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint32_t pixel = StoredPixel<kPixelBytes>(StoredRow(picture, y), static_cast<std::size_t>(x));
  out.red = FieldValue(picture.redField, pixel);
  out.green = FieldValue(picture.greenField, pixel);
  out.blue = FieldValue(picture.blueField, pixel);
  return 1;
}

int FetchBmpFields16(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  return FetchFields<2>(out, picture, x, y);
}

int FetchBmpFields32(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  return FetchFields<4>(out, picture, x, y);
}

int FetchBmp24(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t* p = StoredRow(picture, y) + 3 * static_cast<std::size_t>(x);
  out.red = p[2];
  out.green = p[1];
  out.blue = p[0];
  return 1;
}

int FetchBmp32(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t* p = StoredRow(picture, y) + 4 * static_cast<std::size_t>(x);
  out.red = p[2];
  out.green = p[1];
  out.blue = p[0];
  return 1;
}

void FetchBmpRowAsStored(std::uint8_t* row, const PictureRecord& picture, int y) {
  CopyPackedRow(row, StoredRow(picture, y), picture.width, picture.depth);
}

void FetchBmpRowFields16(std::uint8_t* row, const PictureRecord& picture, int y) {
  ReaderKernelsInUse().sixteenBitFields(row, StoredRow(picture, y), static_cast<std::size_t>(picture.width),
                                        picture.fields);
}

void FetchBmpRowFields32(std::uint8_t* row, const PictureRecord& picture, int y) {
  ThirtyTwoBitFields(row, StoredRow(picture, y), static_cast<std::size_t>(picture.width), picture.fields);
}

void FetchBmpRow32(std::uint8_t* row, const PictureRecord& picture, int y) {
  ReaderKernelsInUse().dropFourthByte(row, StoredRow(picture, y), static_cast<std::size_t>(picture.width));
}
