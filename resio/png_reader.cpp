#include "resio/png_reader.h"

#include <libdeflate.h>
#include <spng.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exec/failure_notes.h"
#include "resio/byte_reader.h"
#include "resio/limits.h"
#include "resio/picture_rows.h"
#include "resio/png_unfilter.h"
#include "resio/reader_kernels.h"
#include "resio/true_colour_rows.h"

namespace {

constexpr const char* kModule = "resio/LOADPNG";

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Colour types of the image header.
constexpr std::uint8_t kGrey = 0;
constexpr std::uint8_t kRgb = 2;
constexpr std::uint8_t kIndexed = 3;
constexpr std::uint8_t kGreyAlpha = 4;
constexpr std::uint8_t kRgbAlpha = 6;

// The format's largest chunk length.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

// A build for fuzzing takes chunks and image data whatever their checksums,
// so that mutated files get past them to the decoding; every other build
// refuses a wrong checksum.
#if defined(VORK_IGNORE_CHECKSUMS)
constexpr bool kCheckChecksums = false;
#else
constexpr bool kCheckChecksums = true;
#endif

int Refuse(int line, const std::string& reason, int condition = kConditionRefused) {
  return NoteFailure(kModule, line, condition, reason);
}

std::string ChunkName(std::uint32_t type) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) name += static_cast<char>((type >> shift) & 0xFF);
  return name;
}

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 | std::uint32_t{static_cast<std::uint8_t>(name[3])};
}

constexpr std::uint32_t kIhdr = ChunkType("IHDR");
constexpr std::uint32_t kPlte = ChunkType("PLTE");
constexpr std::uint32_t kIdat = ChunkType("IDAT");
constexpr std::uint32_t kIend = ChunkType("IEND");

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the chunks of a file give the decoding.
struct PngChunks {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bits = 0;
  std::uint8_t type = 0;
  bool interlaced = false;
  const std::uint8_t* palette = nullptr;  // red, green, blue entries
  unsigned paletteCount = 0;
  // The image data: one chunk's bytes in the file, or the data of several
  // chunks gathered into `gathered`.
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  PictureBytes gathered;
};

bool HeaderKindTaken(unsigned bits, std::uint8_t type) {
  switch (type) {
    case kGrey: return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    case kIndexed: return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgbAlpha: return bits == 8 || bits == 16;
    default: return false;
  }
}

// Walks every chunk of the file up to the end chunk: each must lie whole in
// the file with a right CRC; the header comes first, the palette (which only
// colour pictures may have) before the image data, and the image data in
// chunks that follow one another. Chunks the decoding does not use are
// checked and passed over, except unknown critical ones, which a reader
// must not pass over.
int WalkChunks(const std::uint8_t* file, std::size_t size, PngChunks& chunks) {
  ByteReader reader(file, size);
  if (!reader.Skip(sizeof kSignature)) return Refuse(__LINE__, "not a PNG file");
  bool headerRead = false, dataEnded = false;
  std::size_t dataChunks = 0;
  const std::uint8_t* firstData = nullptr;
  while (true) {
    std::uint32_t length = 0, type = 0;
    // A file that ends where a chunk would start, after the image data, is
    // taken without its end chunk: the decoding tells whether the picture
    // is whole.
    if (dataChunks && reader.AtEnd()) break;
    if (!reader.ReadU32BE(length) || !reader.ReadU32BE(type)) {
      return Refuse(__LINE__, "the file ends inside a chunk header", kConditionShortData);
    }
    const std::uint8_t* body = nullptr;
    std::uint32_t storedCrc = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
      if (!IsLetter(static_cast<std::uint8_t>(type >> shift)))
        return Refuse(__LINE__, "a chunk type of other bytes than letters");
    }
    const std::string name = ChunkName(type);
    if (length > kMaxChunkLength) return Refuse(__LINE__, "chunk " + name + " is longer than the format allows");
    if (!reader.Take(length, body) || !reader.ReadU32BE(storedCrc))
      return Refuse(__LINE__, "the file ends inside chunk " + name, kConditionShortData);
    if (kCheckChecksums &&
        libdeflate_crc32(libdeflate_crc32(0, file + reader.position - length - 8, 4), body, length) != storedCrc)
      return Refuse(__LINE__, "chunk " + name + " has a wrong CRC");

    if (!headerRead) {
      if (type != kIhdr || length != 13) return Refuse(__LINE__, "the file does not start with an image header");
      ByteReader header(body, length);
      std::uint8_t bits = 0, colourType = 0, compression = 0, filter = 0, interlace = 0;
      header.ReadU32BE(chunks.width);
      header.ReadU32BE(chunks.height);
      header.ReadU8(bits);
      header.ReadU8(colourType);
      header.ReadU8(compression);
      header.ReadU8(filter);
      header.ReadU8(interlace);
      if (chunks.width < 1 || chunks.height < 1 || chunks.width > kMaxChunkLength || chunks.height > kMaxChunkLength ||
          !HeaderKindTaken(bits, colourType) || compression != 0 || filter != 0 || interlace > 1)
        return Refuse(__LINE__, "a damaged image header");
      chunks.bits = bits;
      chunks.type = colourType;
      chunks.interlaced = interlace == 1;
      headerRead = true;
    } else if (type == kIhdr) {
      return Refuse(__LINE__, "a second image header");
    } else if (type == kPlte) {
      if (chunks.palette) return Refuse(__LINE__, "a second palette");
      if (dataChunks) return Refuse(__LINE__, "a palette after the image data");
      if (chunks.type == kGrey || chunks.type == kGreyAlpha) return Refuse(__LINE__, "a palette in a grey picture");
      if (length == 0 || length % 3 != 0 || length / 3 > 256) return Refuse(__LINE__, "a damaged palette");
      chunks.palette = body;
      chunks.paletteCount = length / 3;
    } else if (type == kIdat) {
      if (dataEnded) return Refuse(__LINE__, "image data in chunks that do not follow one another");
      if (chunks.type == kIndexed && !chunks.palette) return Refuse(__LINE__, "image data before the palette");
      if (dataChunks == 0) firstData = body;
      ++dataChunks;
      chunks.dataSize += length;
    } else if (type == kIend) {
      break;
    } else if (!(type & 0x20000000)) {
      // Bit 5 of the first letter (lower case) marks a chunk a reader may pass over.
      return Refuse(__LINE__, "an unknown critical chunk " + name);
    }
    if (dataChunks && type != kIdat) dataEnded = true;
  }
  if (!headerRead) return Refuse(__LINE__, "no image header");
  if (chunks.type == kIndexed && !chunks.palette) return Refuse(__LINE__, "a palette picture without a palette");
  if (!dataChunks) return Refuse(__LINE__, "no image data", kConditionShortData);

  if (dataChunks == 1) {
    chunks.data = firstData;
    return 1;
  }
  // Gather the data of several chunks: each is length, type, data, CRC.
  chunks.gathered.resize(chunks.dataSize);
  ByteReader again(firstData - 8, size - static_cast<std::size_t>(firstData - 8 - file));
  std::size_t at = 0;
  for (std::size_t i = 0; i < dataChunks; ++i) {
    std::uint32_t length = 0, type = 0;
    const std::uint8_t* body = nullptr;
    again.ReadU32BE(length);
    again.ReadU32BE(type);
    again.Take(length, body);
    again.Skip(4);
    std::memcpy(chunks.gathered.data() + at, body, length);
    at += length;
  }
  chunks.data = chunks.gathered.data();
  return 1;
}

// ---- From unfiltered rows to the record ----
// The rows, as the format stores them after the filters are undone (16-bit
// samples big-endian), become the record's own rows: blue, green and red
// bytes for colour, the indexes in the frame's layout for palettes, 8-bit
// grey values otherwise.

// The frame depth a palette of `bits` bits becomes: 1, 4 or 8.
int IndexedDepth(unsigned bits) { return bits == 1 ? 1 : bits <= 4 ? 4 : 8; }

// Sample `x` of a row of packed samples of `bits` (1, 2, 4, 8) bits, the
// leftmost in the high bits of a byte.
unsigned PackedSample(const std::uint8_t* row, std::size_t x, unsigned bits) {
  if (bits == 8) return row[x];
  const std::size_t bit = x * bits;
  const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

struct RowShape {
  std::size_t width = 0;
  unsigned bits = 0;
  std::uint8_t type = 0;
  std::size_t storedRow = 0;  // bytes of a row of the record
};

// Blue, green, red from red, green, blue samples of `sampleBytes` bytes, the
// first (high) byte of each, `channels` samples a pixel.
template <std::size_t channels, std::size_t sampleBytes>
void ColourRow(std::uint8_t* to, const std::uint8_t* from, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x, to += 3, from += channels * sampleBytes) {
    to[0] = from[2 * sampleBytes];
    to[1] = from[sampleBytes];
    to[2] = from[0];
  }
}

void ConvertRow(std::uint8_t* to, const std::uint8_t* from, const RowShape& shape) {
  const std::size_t width = shape.width;
  const unsigned bits = shape.bits;
  switch (shape.type) {
    case kRgb:
      if (bits == 8) return ReaderKernelsInUse().swapRedAndBlue(to, from, width);
      return ColourRow<3, 2>(to, from, width);
    case kRgbAlpha: return bits == 8 ? ColourRow<4, 1>(to, from, width) : ColourRow<4, 2>(to, from, width);
    case kIndexed:
      if (bits != 2) return CopyPackedRow(to, from, static_cast<int>(width), static_cast<int>(bits));
      // Two bits become a nibble each.
      std::memset(to, 0, shape.storedRow);
      for (std::size_t x = 0; x < width; ++x)
        to[x / 2] |= static_cast<std::uint8_t>(PackedSample(from, x, 2) << (x % 2 ? 0 : 4));
      return;
    default: break;
  }
  // Grey, with or without alpha: low depths spread over 0..255 as the format
  // defines (v * 255 / (2^bits - 1)), 16 bits give their high byte.
  const std::size_t step = (shape.type == kGreyAlpha ? 2 : 1) * (bits == 16 ? 2 : 1);
  if (bits >= 8) {
    if (step == 1) return static_cast<void>(std::memcpy(to, from, width));
    for (std::size_t x = 0; x < width; ++x) to[x] = from[x * step];
    return;
  }
  const unsigned scale = 255u / ((1u << bits) - 1);
  for (std::size_t x = 0; x < width; ++x) to[x] = static_cast<std::uint8_t>(PackedSample(from, x, bits) * scale);
}

// The record's rows and palette, filled row by row and then handed over.
struct RecordRows {
  RowShape shape;
  std::size_t height = 0;
  MemBlock<std::uint8_t> rows;
  MemBlock<ColourEntry> palette;
  unsigned paletteCount = 0;
  int depth = 0;

  std::uint8_t* Row(std::size_t y) { return rows.get() + y * shape.storedRow; }
};

int PrepareRecordRows(const PngChunks& chunks, RecordRows& record) {
  const std::size_t width = chunks.width;
  record.shape = RowShape{width, chunks.bits, chunks.type, 0};
  record.height = chunks.height;
  const bool colour = chunks.type == kRgb || chunks.type == kRgbAlpha;
  record.depth = colour ? 24 : chunks.type == kIndexed ? IndexedDepth(chunks.bits) : 8;
  record.shape.storedRow = (width * static_cast<unsigned>(record.depth) + 7) / 8;
  // Every row is written whole.
  record.rows = AllocateUnfilledBlock<std::uint8_t>(std::uint64_t{record.shape.storedRow} * chunks.height);
  if (!record.rows) return Refuse(__LINE__, "no memory for the picture", kConditionNoMemory);
  if (colour) return 1;
  record.paletteCount = chunks.type == kIndexed ? chunks.paletteCount : 256;
  record.palette = AllocateBlock<ColourEntry>(256);
  if (!record.palette) return Refuse(__LINE__, "no memory for the palette", kConditionNoMemory);
  for (unsigned i = 0; i < record.paletteCount; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    record.palette.get()[i] = chunks.type == kIndexed ? ColourEntry{chunks.palette[3 * i], chunks.palette[3 * i + 1],
                                                                    chunks.palette[3 * i + 2], 0}
                                                      : ColourEntry{level, level, level, 0};
  }
  return 1;
}

int FetchPngColour(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t* at =
      picture.pixels +
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) * 3;
  out = ColourEntry{at[2], at[1], at[0], 0};
  return 1;
}

void FetchPngColourRow(std::uint8_t* row, const PictureRecord& picture, int y) {
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(picture.width);
  std::memcpy(row, picture.pixels + static_cast<std::size_t>(y) * rowBytes, rowBytes);
}

int TakeRecordRows(RecordRows& record, PictureRecord& picture) {
  picture.width = static_cast<std::int16_t>(record.shape.width);
  picture.height = static_cast<std::int16_t>(record.height);
  picture.depth = static_cast<std::int16_t>(record.depth);
  if (record.depth == 24) {
    picture.pixels = record.rows.release();
    picture.fetchPixel = FetchPngColour;
    picture.fetchRow = FetchPngColourRow;
    return 1;
  }
  picture.paletteCount = static_cast<std::uint16_t>(record.paletteCount);
  picture.palette = record.palette.release();
  picture.bitmap.rowBytes = static_cast<std::uint16_t>(record.shape.storedRow);
  picture.bitmap.rows = static_cast<std::uint16_t>(record.height);
  picture.bitmap.planeCount = 1;
  picture.bitmap.planes[0] = record.rows.release();
  picture.fetchRow = FetchPngIndexedRow;
  picture.fetchPixel = FetchPngIndexed;
  return 1;
}

// Bytes of a pixel rounded up to whole bytes, and of a row's samples.
std::size_t PixelBytes(unsigned bits, std::uint8_t type) {
  const std::size_t channels = type == kRgb ? 3 : type == kRgbAlpha ? 4 : type == kGreyAlpha ? 2 : 1;
  return (channels * bits + 7) / 8;
}
std::size_t SampleRowBytes(std::uint64_t width, unsigned bits, std::uint8_t type) {
  const std::size_t channels = type == kRgb ? 3 : type == kRgbAlpha ? 4 : type == kGreyAlpha ? 2 : 1;
  return static_cast<std::size_t>((width * channels * bits + 7) / 8);
}

struct DecompressorFreer {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// Each thread keeps one decompressor for every picture it loads.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFreer> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

// Inflates the image data (a zlib stream) into exactly `size` bytes and
// checks its Adler-32 checksum.
int InflateImageData(const PngChunks& chunks, std::uint8_t* out, std::size_t size) {
  const std::uint8_t* data = chunks.data;
  const std::size_t dataSize = chunks.dataSize;
  // The zlib header: deflate with a window of at most 32 KiB, no preset
  // dictionary, and a check value that makes the pair a multiple of 31.
  if (dataSize < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[1] & 0x20) ||
      (data[0] * 256u + data[1]) % 31 != 0)
    return Refuse(__LINE__, "damaged image data (its stream header)");
  libdeflate_decompressor* decompressor = ThreadDecompressor();
  if (!decompressor) return Refuse(__LINE__, "no memory for the decompressor", kConditionNoMemory);
  std::size_t taken = 0, given = 0;
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(decompressor, data + 2, dataSize - 2, out, size, &taken, &given);
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return Refuse(__LINE__, "more image data than the picture holds");
  if (result == LIBDEFLATE_SHORT_OUTPUT || (result == LIBDEFLATE_SUCCESS && given != size))
    return Refuse(__LINE__, "too little image data", kConditionShortData);
  if (result != LIBDEFLATE_SUCCESS) {
    // A stream cut short reads as a damaged one: tell them apart by whether
    // the file had all its image data.
    return Refuse(__LINE__, "damaged image data");
  }
  ByteReader rest(data + 2 + taken, dataSize - 2 - taken);
  std::uint32_t stored = 0;
  if (!rest.ReadU32BE(stored)) return Refuse(__LINE__, "the image data lacks its checksum", kConditionShortData);
  if (kCheckChecksums && libdeflate_adler32(1, out, size) != stored)
    return Refuse(__LINE__, "the image data has a wrong checksum");
  return 1;
}

// Pictures stored row after row: the image data inflated at once, then
// each row's filter undone in place and the row turned into the record's.
int DecodeProgressive(const PngChunks& chunks, RecordRows& record) {
  const std::size_t sampleRow = SampleRowBytes(chunks.width, chunks.bits, chunks.type);
  const std::uint64_t storedSize = std::uint64_t{sampleRow + 1} * chunks.height;
  MemBlock<std::uint8_t> stored = AllocateUnfilledBlock<std::uint8_t>(storedSize);
  if (!stored) return Refuse(__LINE__, "no memory for the image data", kConditionNoMemory);
  if (!InflateImageData(chunks, stored.get(), static_cast<std::size_t>(storedSize))) return 0;
  // Zeros above the first row.
  MemBlock<std::uint8_t> zeros = AllocateBlock<std::uint8_t>(sampleRow);
  if (!zeros) return Refuse(__LINE__, "no memory for the image data", kConditionNoMemory);
  const PngUnfilters& forms = ReaderKernelsInUse().pngUnfilters;
  const std::size_t pixelBytes = PixelBytes(chunks.bits, chunks.type);
  const std::uint8_t* prior = zeros.get();
  for (std::size_t y = 0; y < chunks.height; ++y) {
    std::uint8_t* row = stored.get() + y * (sampleRow + 1);
    if (!UnfilterPngRow(forms, row[0], row + 1, prior, sampleRow, pixelBytes))
      return Refuse(__LINE__, "row " + std::to_string(y) + " has an unknown filter type " + std::to_string(row[0]));
    ConvertRow(record.Row(y), row + 1, record.shape);
    prior = row + 1;
  }
  return 1;
}

struct ContextFreer {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using ContextHandle = std::unique_ptr<spng_ctx, ContextFreer>;

// Interlaced pictures go through the library, which gathers the passes into
// rows of samples.
int DecodeThroughLibrary(const std::uint8_t* data, std::size_t size, const PngChunks& chunks, RecordRows& record) {
  ContextHandle context(spng_ctx_new(kCheckChecksums ? 0 : SPNG_CTX_IGNORE_ADLER32));
  if (!context) return Refuse(__LINE__, "no memory for the decoder", kConditionNoMemory);
  spng_ctx* png = context.get();
  if (spng_set_image_limits(png, kMaxPictureSide, kMaxPictureSide) ||
      spng_set_chunk_limits(png, size, static_cast<std::size_t>(kMaxPngChunkCache)) ||
      (!kCheckChecksums && spng_set_crc_action(png, SPNG_CRC_USE, SPNG_CRC_USE)) ||
      spng_set_png_buffer(png, data, size))
    return Refuse(__LINE__, "the decoder takes no such file");
  std::size_t decodedSize = 0;
  if (int status = spng_decoded_image_size(png, SPNG_FMT_PNG, &decodedSize))
    return Refuse(__LINE__, spng_strerror(status));
  if (decodedSize != SampleRowBytes(chunks.width, chunks.bits, chunks.type) * chunks.height)
    return Refuse(__LINE__, "the decoder read another size");
  // Zero-filled: the library sets the bits of interlaced samples below 8
  // bits into the bytes as they stand.
  MemBlock<std::uint8_t> decoded = AllocateBlock<std::uint8_t>(decodedSize);
  if (!decoded) return Refuse(__LINE__, "no memory for the image data", kConditionNoMemory);
  // No transparency and no gamma: the samples as stored.
  if (int status = spng_decode_image(png, decoded.get(), decodedSize, SPNG_FMT_PNG, 0)) {
    const bool shortData = status == SPNG_EIDAT_TOO_SHORT || status == SPNG_EOF || status == SPNG_EIDAT_STREAM;
    return Refuse(__LINE__, spng_strerror(status), shortData ? kConditionShortData : kConditionRefused);
  }
  // The library's own layout packs samples of 1, 2 and 4 bits as the file
  // does and gives 16-bit samples in the host's byte order: turn those
  // big-endian, as the rows are stored.
  if (chunks.bits == 16 && std::endian::native == std::endian::little) {
    std::uint8_t* bytes = decoded.get();
    for (std::size_t i = 0; i + 1 < decodedSize; i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
  const std::size_t rowSize = decodedSize / chunks.height;
  for (std::size_t y = 0; y < chunks.height; ++y) ConvertRow(record.Row(y), decoded.get() + y * rowSize, record.shape);
  return 1;
}

enum class PngRoute { Chosen, Library };

int LoadPngThrough(PngRoute route, const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return Refuse(__LINE__, "not a PNG file");
  PngChunks chunks;
  if (!WalkChunks(data, size, chunks)) return 0;
  if (chunks.width > kMaxPictureSide || chunks.height > kMaxPictureSide || !FrameSizeTaken(chunks.width, chunks.height))
    return Refuse(__LINE__, "the picture is larger than a frame may be (" + std::to_string(chunks.width) + " x " +
                                std::to_string(chunks.height) + ")");
  // A file of n bytes never backs more than kDeflateExpansion x n decoded
  // bytes: a larger claim is refused before the rows are allocated.
  const std::uint64_t decodedSize =
      std::uint64_t{SampleRowBytes(chunks.width, chunks.bits, chunks.type) + 1} * chunks.height;
  if (decodedSize > kMaxPictureBytes || decodedSize / kDeflateExpansion > size)
    return Refuse(__LINE__, "the file is too small for the size it states");

  RecordRows record;
  if (!PrepareRecordRows(chunks, record)) return 0;
  const bool decoded = chunks.interlaced || route == PngRoute::Library
                           ? DecodeThroughLibrary(data, size, chunks, record)
                           : DecodeProgressive(chunks, record);
  if (!decoded) return 0;
  return TakeRecordRows(record, picture);
}

}  // namespace

bool IsPng(std::FILE* stream) {
  std::uint8_t start[sizeof kSignature];
  if (PeekStreamStart(stream, start, sizeof start) < sizeof start) return false;
  return std::memcmp(start, kSignature, sizeof kSignature) == 0;
}

int LoadPng(std::FILE* stream, PictureRecord& picture) {
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return Refuse(__LINE__, "the file cannot be read", kConditionShortData);
  return LoadPngFromMemory(bytes.data(), bytes.size(), picture);
}

int LoadPngFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  return LoadPngThrough(PngRoute::Chosen, data, size, picture);
}

int LoadPngThroughLibrary(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  return LoadPngThrough(PngRoute::Library, data, size, picture);
}

int FetchPngIndexed(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t* row = picture.bitmap.planes[0] + static_cast<std::size_t>(y) * picture.bitmap.rowBytes;
  const unsigned depth = static_cast<unsigned>(picture.depth);
  const unsigned index = PackedSample(row, static_cast<std::size_t>(x), depth);
  FetchPaletteEntry(out, picture, index);
  return static_cast<int>(index);
}

void FetchPngIndexedRow(std::uint8_t* row, const PictureRecord& picture, int y) {
  CopyPackedRow(row, picture.bitmap.planes[0] + static_cast<std::size_t>(y) * picture.bitmap.rowBytes, picture.width,
                picture.depth);
}
