// The frame-size limit at its boundary, and each reader whose few bytes may
// state a large picture refusing one just past it: (width + 128) x (height +
// 128) must stay below kMaxFramePixelArea, 2^28, so 16256 x 16256 (exactly
// 2^28) is the first square refused. Each file below passes every other
// check of its reader (its data can back the rows it states), but for the
// ILBM row buffer's width.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>

#include "resio/byte_reader.h"
#include "resio/ilbm_reader.h"
#include "resio/limits.h"
#include "resio/tests/picture_fixtures.h"

namespace {

using namespace picture_test;

constexpr unsigned kSide = 16256;  // (16256 + 128)^2 = 2^28

TEST(FrameSizeLimit, AnAreaOfExactlyTheLimitIsRefused) {
  static_assert(kMaxFramePixelArea == std::uint64_t{1} << 28);
  EXPECT_FALSE(FrameSizeTaken(kSide, kSide));
  EXPECT_TRUE(FrameSizeTaken(kSide - 1, kSide));
  EXPECT_TRUE(FrameSizeTaken(kSide, kSide - 1));
  EXPECT_FALSE(FrameSizeTaken(kSide + 1, kSide));
  EXPECT_TRUE(FrameSizeTaken(16000, 16000));
}

// One plane of ByteRun1 rows, each row runs of 128 zero bytes (two bytes a run).
Bytes IlbmPastTheLimit() {
  Bytes row;
  for (std::size_t left = IlbmRowBytes(kSide); left > 0;) {
    const std::size_t run = std::min<std::size_t>(left, 128);
    row.push_back(static_cast<std::uint8_t>(257 - run));
    row.push_back(0);
    left -= run;
  }
  IlbmLayout layout;
  layout.width = kSide;
  layout.height = kSide;
  layout.planes = 1;
  layout.compression = 1;
  layout.cmapEntries = 2;
  layout.body.reserve(row.size() * kSide);
  for (unsigned y = 0; y < kSide; ++y) layout.body.insert(layout.body.end(), row.begin(), row.end());
  return MakeIlbm(layout);
}

// 8 bits a pixel (the area held to the limit is bytes a line x lines), each
// line runs of 63 zero bytes.
Bytes PcxPastTheLimit() {
  Bytes line;
  for (unsigned left = kSide; left > 0;) {
    const unsigned run = std::min(left, 63u);
    line.push_back(static_cast<std::uint8_t>(0xC0 | run));
    line.push_back(0);
    left -= run;
  }
  PcxLayout layout;
  layout.xmax = kSide - 1;
  layout.ymax = kSide - 1;
  layout.bytesPerLine = kSide;
  layout.palette256 = true;
  layout.data.reserve(line.size() * kSide);
  for (unsigned y = 0; y < kSide; ++y) layout.data.insert(layout.data.end(), line.begin(), line.end());
  return MakePcx(layout);
}

void PutPngChunk(Bytes& file, const char* type, const Bytes& data) {
  PutU32BE(file, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = file.size();
  PutText(file, type);
  file.insert(file.end(), data.begin(), data.end());
  PutU32BE(file, static_cast<std::uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
}

// Grey, 1 bit a pixel, every row 0 (filter byte 0 and zero bytes),
// compressed at zlib's fastest level so that the file more than backs its rows.
Bytes PngPastTheLimit() {
  const std::size_t rowBytes = 1 + (kSide + 7) / 8;
  const Bytes rows(rowBytes * kSide, 0);
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 1), Z_OK);
  packed.resize(packedSize);
  Bytes header;
  PutU32BE(header, kSide);
  PutU32BE(header, kSide);
  for (std::uint8_t b : {1, 0, 0, 0, 0}) header.push_back(b);  // depth 1, grey, deflate, no filter kinds, plain
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutPngChunk(file, "IHDR", header);
  PutPngChunk(file, "IDAT", packed);
  PutPngChunk(file, "IEND", {});
  // The check of what the data can back: rows of 1 bit a pixel, at most
  // 1032 bytes of them a byte of the file.
  EXPECT_LE((kSide + 7) / 8 * std::size_t{kSide} / kDeflateExpansion, file.size());
  return file;
}

TEST(FrameSizeLimit, EveryReaderRefusesAPictureJustPastIt) {
  // No ILBM row this wide fits the reader's row buffer, which refuses the
  // picture later; the limit must refuse it before its planes are made.
  const Bytes ilbm = IlbmPastTheLimit();
  PictureRecord record{};
  IlbmWalk walk = IlbmWalk::GoOn;
  EXPECT_EQ(ReadIlbmPicture(ilbm.data(), ilbm.size(), record, &walk), 0);
  EXPECT_EQ(walk, IlbmWalk::PictureTooLarge);
  EXPECT_EQ(record.bitmap.planes[0], nullptr);

  const struct {
    const char* reader;
    std::function<Bytes()> file;
  } cases[] = {{"PCX", PcxPastTheLimit}, {"PNG", PngPastTheLimit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    PictureLoad status = PictureLoad::Ok;
    EXPECT_FALSE(LoadBytes(c.file(), status));
    EXPECT_EQ(status, PictureLoad::Failed);
  }
}

}  // namespace
