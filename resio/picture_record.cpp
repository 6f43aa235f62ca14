/*
 * Moves bytes from an open stream into memory, and serves and finally releases the record decoded
 * from them. The stream helpers leave an open stream at its start, so one format test can follow
 * another and ReadStreamBytes can read straight after StreamLength. The two fetches read the same
 * `rgb` block that FreePicture releases.
 */
#include "resio/picture_record.h"

#include <sys/types.h>

#include <cstdint>

std::size_t PeekStreamStart(std::FILE* stream, std::uint8_t* out, std::size_t count) {
  if (!stream) return 0;
  std::rewind(stream);
  std::size_t got = std::fread(out, 1, count, stream);
  std::rewind(stream);
  return got;
}

std::int64_t StreamLength(std::FILE* stream) {
  if (!stream) return -1;
  std::int64_t length = -1;
  if (fseeko(stream, 0, SEEK_END) == 0) length = ftello(stream);
  std::rewind(stream);
  return length;
}

bool ReadStreamRange(std::FILE* stream, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  // A larger offset would turn negative in the signed cast below.
  if (!stream || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  const bool read =
      fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, count, stream) == count;
  std::rewind(stream);
  return read;
}

bool ReadStreamBytes(std::FILE* stream, PictureBytes& bytes) {
  bytes.clear();
  if (!stream) return false;
  // A seekable stream tells its size, so the bytes are read in one piece;
  // the loop below still reads whatever the size did not announce.
  std::size_t expected = 0;
  const std::int64_t end = StreamLength(stream);
  if (end > 0 && static_cast<std::uint64_t>(end) <= kMaxPictureBytes) expected = static_cast<std::size_t>(end);
  std::size_t filled = 0;
  // One byte more than announced: a stream that ends where its size said is
  // read with one read into one buffer, never grown and copied.
  std::size_t want = expected ? expected + 1 : 65536;
  for (;;) {
    // One byte past the limit is enough to tell that a stream is too large.
    if (filled + want > kMaxPictureBytes + 1) want = kMaxPictureBytes + 1 - filled;
    bytes.resize(filled + want);
    std::size_t got = std::fread(bytes.data() + filled, 1, want, stream);
    filled += got;
    if (filled > kMaxPictureBytes) {
      bytes.clear();
      std::rewind(stream);
      return false;
    }
    // A 1000-byte file asks for 1001, gets 1000 and stops here after one read.
    if (got < want) break;
    want = 65536;
  }
  bytes.resize(filled);
  // Asked before the rewind, which clears the error flag.
  bool failed = std::ferror(stream) != 0;
  std::rewind(stream);
  return !failed;
}

void FreePicture(PictureRecord* picture) {
  if (!picture) return;
  // The other planes point into this same block, so only the first is freed.
  MemFree(picture->bitmap.planes[0]);
  for (int i = 0; i < picture->bitmap.planeCount && i < kPlaneSlots; ++i) picture->bitmap.planes[i] = nullptr;
  picture->bitmap.planes[0] = nullptr;
  // The block starts `frameRoom` bytes before the rows: 40 + 1024 = 1064 at depth 8.
  MemFree(picture->pixels ? picture->pixels - picture->frameRoom : nullptr);
  MemFree(picture->palette);
  MemFree(picture->rgb);
  MemFree(picture);
}

int FetchFromRgb(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  // Checks no bounds; FetchPixel does that first. With width 320, pixel (5, 2) is entry 645.
  out =
      picture.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)];
  return 1;
}

void FetchRgbRow(std::uint8_t* row, const PictureRecord& picture, int y) {
  const ColourEntry* from = picture.rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
  for (int x = 0; x < picture.width; ++x, ++from, row += 3) {
    row[0] = from->blue;
    row[1] = from->green;
    row[2] = from->red;
  }
}
