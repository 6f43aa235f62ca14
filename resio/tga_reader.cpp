#include "resio/tga_reader.h"

#include <cstring>

#include "resio/byte_reader.h"
#include "resio/picture_rows.h"
#include "resio/reader_kernels.h"

namespace {

constexpr std::size_t kHeaderSize = 18;

bool HeaderIsTaken(const std::uint8_t* header) {
  return header[0] == 0 && header[1] == 0 && header[2] == 2 && (header[16] == 24 || header[16] == 32);
}

// The pixel rows a header announces. They follow the header directly and
// stay in the record as the file stores them (`pixels`, first stored row on
// top): blue, green, red and, in 4-byte pixels, an alpha byte that no fetch
// gives.
struct TargaRows {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  unsigned pixelBytes = 0;
  std::uint64_t size = 0;
};

// Checks the header and that the `following` bytes after it hold the rows.
// Targa failures carry no note.
bool TakeHeader(const std::uint8_t* header, std::uint64_t following, TargaRows& rows) {
  if (!HeaderIsTaken(header)) return false;
  rows.width = LoadU16LE(header + 12);
  rows.height = LoadU16LE(header + 14);
  // The record keeps sizes as signed 16-bit values: a picture must have at
  // least one pixel and fit them.
  if (rows.width < 1 || rows.height < 1 || rows.width > kMaxPictureSide || rows.height > kMaxPictureSide) return false;
  const std::uint64_t area = std::uint64_t{rows.width} * rows.height;
  rows.pixelBytes = header[16] / 8;
  rows.size = area * rows.pixelBytes;
  // A file that cannot hold the rows it announces fails before the rows'
  // block is allocated. The largest picture is the one whose colours fit a
  // block of four bytes a pixel, at either depth.
  return rows.size <= following && area <= kMaxPictureBytes / sizeof(ColourEntry);
}

template <unsigned kPixelBytes>
const std::uint8_t* StoredPixel(const PictureRecord& picture, int x, int y) {
  return picture.pixels +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) *
             kPixelBytes;
}

// The colour of the stored pixel, the spare byte 0; true colour: 1.
template <unsigned kPixelBytes>
int FetchTargaPixel(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  const std::uint8_t* p = StoredPixel<kPixelBytes>(picture, x, y);
  out.red = p[2];
  out.green = p[1];
  out.blue = p[0];
  out.spare = 0;
  return 1;
}

void FetchTargaRow24(std::uint8_t* row, const PictureRecord& picture, int y) {
  CopyPackedRow(row, StoredPixel<3>(picture, 0, y), picture.width, 24);
}

void FetchTargaRow32(std::uint8_t* row, const PictureRecord& picture, int y) {
  ReaderKernelsInUse().dropFourthByte(row, StoredPixel<4>(picture, 0, y), static_cast<std::size_t>(picture.width));
}

int TakeRows(const TargaRows& rows, MemBlock<std::uint8_t> pixels, PictureRecord& picture) {
  picture.width = static_cast<std::int16_t>(rows.width);
  picture.height = static_cast<std::int16_t>(rows.height);
  picture.depth = 24;
  picture.pixels = pixels.release();
  picture.fetchPixel = rows.pixelBytes == 3 ? FetchTargaPixel<3> : FetchTargaPixel<4>;
  picture.fetchRow = rows.pixelBytes == 3 ? FetchTargaRow24 : FetchTargaRow32;
  return 1;
}

}  // namespace

bool IsTarga(std::FILE* stream) {
  std::uint8_t header[17];
  if (PeekStreamStart(stream, header, sizeof header) < sizeof header) return false;
  return HeaderIsTaken(header);
}

int LoadTarga(std::FILE* stream, PictureRecord& picture) {
  // A file whose length can be told has its rows read straight into their
  // block, not into one buffer and copied into another; any other stream is
  // read whole first.
  std::uint8_t header[kHeaderSize];
  const std::int64_t length = StreamLength(stream);
  if (length >= static_cast<std::int64_t>(kHeaderSize) &&
      PeekStreamStart(stream, header, sizeof header) == sizeof header) {
    // As a read of the whole file would, refuse a file beyond the limit.
    TargaRows rows;
    if (static_cast<std::uint64_t>(length) > kMaxPictureBytes ||
        !TakeHeader(header, static_cast<std::uint64_t>(length) - kHeaderSize, rows)) {
      return 0;
    }
    MemBlock<std::uint8_t> pixels = AllocateUnfilledBlock<std::uint8_t>(rows.size);
    if (!pixels || !ReadStreamRange(stream, kHeaderSize, pixels.get(), static_cast<std::size_t>(rows.size))) return 0;
    return TakeRows(rows, std::move(pixels), picture);
  }
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return 0;
  return LoadTargaFromMemory(bytes.data(), bytes.size(), picture);
}

int LoadTargaFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  TargaRows rows;
  if (size < kHeaderSize || !TakeHeader(data, size - kHeaderSize, rows)) return 0;
  MemBlock<std::uint8_t> pixels = AllocateUnfilledBlock<std::uint8_t>(rows.size);
  if (!pixels) return 0;
  std::memcpy(pixels.get(), data + kHeaderSize, static_cast<std::size_t>(rows.size));
  return TakeRows(rows, std::move(pixels), picture);
}
