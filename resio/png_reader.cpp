#include "resio/png_reader.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <vector>

#include "exec/failure_notes.h"
#include "resio/limits.h"
#include "resio/picture_rows.h"

namespace {

constexpr const char* kModule = "resio/LOADPNG";

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Colour types of the image header.
constexpr std::uint8_t kGrey = 0;
constexpr std::uint8_t kRgb = 2;
constexpr std::uint8_t kIndexed = 3;
constexpr std::uint8_t kGreyAlpha = 4;
constexpr std::uint8_t kRgbAlpha = 6;

struct ContextFreer {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using ContextHandle = std::unique_ptr<spng_ctx, ContextFreer>;

int Refuse(int line, int condition = kConditionRefused) { return NoteFailure(kModule, line, condition); }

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

// The high byte of 16-bit sample `i` of a row in host byte order.
std::uint8_t HighByte(const std::uint8_t* row, std::size_t i) {
  std::uint16_t sample = 0;
  std::memcpy(&sample, row + 2 * i, 2);
  return static_cast<std::uint8_t>(sample >> 8);
}

// An 8-bit grey value from a grey sample of any depth: low depths spread
// over 0..255 as the format defines (v * 255 / (2^bits - 1)), 16 bits give
// their high byte.
std::uint8_t GreyValue(const std::uint8_t* row, std::size_t x, unsigned bits, std::size_t channels) {
  if (bits == 16) return HighByte(row, x * channels);
  if (bits == 8) return row[x * channels];
  return static_cast<std::uint8_t>(PackedSample(row, x, bits) * 255u / ((1u << bits) - 1));
}

}  // namespace

bool IsPng(std::FILE* stream) {
  std::uint8_t start[sizeof kSignature];
  if (PeekStreamStart(stream, start, sizeof start) < sizeof start) return false;
  return std::memcmp(start, kSignature, sizeof kSignature) == 0;
}

int LoadPng(std::FILE* stream, PictureRecord& picture) {
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return Refuse(__LINE__, kConditionShortData);
  return LoadPngFromMemory(bytes.data(), bytes.size(), picture);
}

int LoadPngFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return Refuse(__LINE__);
  ContextHandle context(spng_ctx_new(0));
  if (!context) return Refuse(__LINE__, kConditionNoMemory);
  spng_ctx* png = context.get();
  if (spng_set_image_limits(png, kMaxPictureSide, kMaxPictureSide) ||
      spng_set_chunk_limits(png, size, static_cast<std::size_t>(kMaxPngChunkCache)) ||
      spng_set_png_buffer(png, data, size)) {
    return Refuse(__LINE__);
  }
  spng_ihdr header{};
  if (spng_get_ihdr(png, &header)) return Refuse(__LINE__);
  const unsigned bits = header.bit_depth;
  const std::uint8_t type = header.color_type;
  if (header.width < 1 || header.height < 1 || header.width > kMaxPictureSide || header.height > kMaxPictureSide ||
      !FrameSizeTaken(header.width, header.height)) {
    return Refuse(__LINE__);
  }

  std::size_t decodedSize = 0;
  if (spng_decoded_image_size(png, SPNG_FMT_PNG, &decodedSize)) return Refuse(__LINE__);
  // A file of n bytes never backs more than kDeflateExpansion x n decoded
  // bytes: a larger claim is refused before the decoded rows are allocated.
  if (decodedSize > kMaxPictureBytes || decodedSize / kDeflateExpansion > size) return Refuse(__LINE__);
  MemBlock<std::uint8_t> decoded = AllocateBlock<std::uint8_t>(decodedSize);
  if (!decoded) return Refuse(__LINE__, kConditionNoMemory);
  // No transparency and no gamma: the samples as stored.
  const int status = spng_decode_image(png, decoded.get(), decodedSize, SPNG_FMT_PNG, 0);
  if (status) {
    const bool shortData = status == SPNG_EIDAT_TOO_SHORT || status == SPNG_EOF || status == SPNG_EIDAT_STREAM;
    return Refuse(__LINE__, shortData ? kConditionShortData : kConditionRefused);
  }

  const std::size_t width = header.width;
  const std::size_t height = header.height;
  const std::size_t rowSize = decodedSize / height;
  const std::uint8_t* rows = decoded.get();

  if (type == kRgb || type == kRgbAlpha) {
    MemBlock<ColourEntry> rgb = AllocateBlock<ColourEntry>(std::uint64_t{width} * height);
    if (!rgb) return Refuse(__LINE__, kConditionNoMemory);
    const std::size_t channels = type == kRgb ? 3 : 4;
    ColourEntry* to = rgb.get();
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = rows + y * rowSize;
      for (std::size_t x = 0; x < width; ++x, ++to) {
        const std::size_t at = x * channels;
        if (bits == 16) {
          *to = ColourEntry{HighByte(row, at), HighByte(row, at + 1), HighByte(row, at + 2), 0};
        } else {
          *to = ColourEntry{row[at], row[at + 1], row[at + 2], 0};
        }
      }
    }
    picture.width = static_cast<std::int16_t>(width);
    picture.height = static_cast<std::int16_t>(height);
    picture.depth = 24;
    picture.rgb = rgb.release();
    picture.fetchPixel = FetchFromRgb;
    picture.fetchRow = FetchRgbRow;
    return 1;
  }

  if (type != kIndexed && type != kGrey && type != kGreyAlpha) return Refuse(__LINE__);
  unsigned paletteCount = 256;
  MemBlock<ColourEntry> palette = AllocateBlock<ColourEntry>(paletteCount);
  if (!palette) return Refuse(__LINE__, kConditionNoMemory);
  if (type == kIndexed) {
    spng_plte plte{};
    if (spng_get_plte(png, &plte) || plte.n_entries < 1 || plte.n_entries > 256) return Refuse(__LINE__);
    paletteCount = plte.n_entries;
    for (unsigned i = 0; i < paletteCount; ++i) {
      palette.get()[i] = ColourEntry{plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 0};
    }
  } else {
    for (unsigned i = 0; i < paletteCount; ++i) {
      const auto level = static_cast<std::uint8_t>(i);
      palette.get()[i] = ColourEntry{level, level, level, 0};
    }
  }
  // Indexes are kept in the frame's own layout, so a row is fetched by a copy.
  const unsigned depth = type == kIndexed ? IndexedDepth(bits) : 8;
  const std::size_t storedRow = (width * depth + 7) / 8;
  MemBlock<std::uint8_t> indexes = AllocateBlock<std::uint8_t>(std::uint64_t{storedRow} * height);
  if (!indexes) return Refuse(__LINE__, kConditionNoMemory);
  const std::size_t channels = type == kGreyAlpha ? 2 : 1;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + y * rowSize;
    std::uint8_t* to = indexes.get() + y * storedRow;
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned index = type == kIndexed ? PackedSample(row, x, bits) : GreyValue(row, x, bits, channels);
      if (depth == 8) {
        to[x] = static_cast<std::uint8_t>(index);
      } else {
        const std::size_t bit = x * depth;
        to[bit / 8] |= static_cast<std::uint8_t>(index << (8 - depth - bit % 8));
      }
    }
  }

  picture.width = static_cast<std::int16_t>(width);
  picture.height = static_cast<std::int16_t>(height);
  picture.depth = static_cast<std::int16_t>(depth);
  picture.paletteCount = static_cast<std::uint16_t>(paletteCount);
  picture.palette = palette.release();
  picture.bitmap.rowBytes = static_cast<std::uint16_t>(storedRow);
  picture.bitmap.rows = static_cast<std::uint16_t>(height);
  picture.bitmap.planeCount = 1;
  picture.bitmap.planes[0] = indexes.release();
  picture.fetchRow = FetchPngIndexedRow;
  picture.fetchPixel = FetchPngIndexed;
  return 1;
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
