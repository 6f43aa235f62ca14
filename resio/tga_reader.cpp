#include "resio/tga_reader.h"

#include <vector>

#include "resio/byte_reader.h"

namespace {

constexpr std::size_t kHeaderSize = 18;

bool HeaderIsTaken(const std::uint8_t* header) {
  return header[0] == 0 && header[1] == 0 && header[2] == 2 && (header[16] == 24 || header[16] == 32);
}

}  // namespace

bool IsTarga(std::FILE* stream) {
  std::uint8_t header[17];
  if (PeekStreamStart(stream, header, sizeof header) < sizeof header) return false;
  return HeaderIsTaken(header);
}

int LoadTarga(std::FILE* stream, PictureRecord& picture) {
  PictureBytes bytes;
  if (!ReadStreamBytes(stream, bytes)) return 0;
  return LoadTargaFromMemory(bytes.data(), bytes.size(), picture);
}

int LoadTargaFromMemory(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  ByteReader reader(data, size);
  const std::uint8_t* header = nullptr;
  if (!reader.Take(kHeaderSize, header) || !HeaderIsTaken(header)) return 0;
  const std::uint16_t width = LoadU16LE(header + 12);
  const std::uint16_t height = LoadU16LE(header + 14);
  // The record keeps sizes as signed 16-bit values: a picture must have at
  // least one pixel and fit them. Targa failures carry no note.
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return 0;
  const std::uint64_t bytesPerPixel = header[16] == 24 ? 3 : 4;
  const std::uint64_t rowSize = bytesPerPixel * width;
  // A file that cannot hold the rows it announces fails before the buffer is
  // allocated, as its short row would fail it afterwards.
  if (rowSize * height > reader.Remaining()) return 0;
  MemBlock<ColourEntry> rgb = AllocateBlock<ColourEntry>(std::uint64_t{width} * height);
  if (!rgb) return 0;
  picture.width = static_cast<std::int16_t>(width);
  picture.height = static_cast<std::int16_t>(height);
  picture.depth = 24;
  ColourEntry* to = rgb.get();
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* stored = nullptr;
    if (!reader.Take(static_cast<std::size_t>(rowSize), stored)) return 0;
    for (std::uint32_t x = 0; x < width; ++x, stored += bytesPerPixel, ++to) {
      to->red = stored[2];
      to->green = stored[1];
      to->blue = stored[0];
      to->spare = 0;
    }
  }
  picture.rgb = rgb.release();
  picture.fetchPixel = FetchFromRgb;
  picture.fetchRow = FetchRgbRow;
  return 1;
}
