// The readers' edge cases on files built here: variants no tool writes,
// every refusal with its noted position, and hostile data that must stay
// inside the buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "exec/failure_notes.h"
#include "resio/bmp_reader.h"
#include "resio/byte_reader.h"
#include "resio/byte_writer.h"
#include "resio/ilbm_reader.h"
#include "resio/tests/picture_fixtures.h"
#include "resio/tests/reader_kernel_levels.h"
#include "resio/tga_reader.h"

using namespace picture_test;

namespace {

ColourEntry Fetch(const PictureRecord& picture, int x, int y, int* result = nullptr) {
  ColourEntry c{};
  int r = FetchPixel(c, picture, x, y);
  if (result) *result = r;
  return c;
}

void ExpectColour(const ColourEntry& c, int red, int green, int blue) {
  EXPECT_EQ(c.red, red);
  EXPECT_EQ(c.green, green);
  EXPECT_EQ(c.blue, blue);
}

// Loads the file, or a file built from the layout, through the front end.
PictureHandle Load(const Bytes& file) {
  PictureLoad status{};
  return LoadBytes(file, status);
}
PictureHandle Load(const BmpLayout& layout) { return Load(MakeBmp(layout)); }
PictureHandle Load(const IlbmLayout& layout) { return Load(MakeIlbm(layout)); }
PictureHandle Load(const PcxLayout& layout) { return Load(MakePcx(layout)); }

void ExpectRefused(const Bytes& file, const char* module, int line) {
  NoteSourcePosition("", 0);
  PictureLoad status{};
  PictureHandle picture = LoadBytes(file, status);
  EXPECT_FALSE(picture);
  EXPECT_EQ(status, PictureLoad::Failed);
  EXPECT_EQ(LatestFailurePosition().module, module);
  if (line) {
    EXPECT_EQ(LatestFailurePosition().line, line);
  }
}

// ---- BMP ----

TEST(BmpReader, RefusalsNoteTheirPositionsAndReasons) {
  struct Case {
    BmpLayout layout;
    int line;  // 0: a refusal of this reader at any line
    const char* reason;
  };
  auto layout = [](std::uint32_t headerSize, std::uint16_t bits, std::uint32_t compression, Bytes data) {
    BmpLayout s;
    s.headerSize = headerSize;
    s.bits = bits;
    s.compression = compression;
    s.data = std::move(data);
    return s;
  };
  BmpLayout shortStated = layout(40, 8, 0, Bytes(8, 0));
  shortStated.fileSizeField = 14 + 40 + 1024 + 7;  // one byte short of two rows of 4
  BmpLayout wide = layout(40, 8, 0, Bytes(40000, 0));
  wide.width = 40000;
  wide.height = 1;
  // Two bytes of run-length data (end of bitmap) fill any area: one past
  // the frame limit is refused before its rows are allocated.
  BmpLayout hugeRle = layout(40, 8, 1, {0, 1});
  hugeRle.width = 32767;
  hugeRle.height = 32767;
  BmpLayout scattered = layout(40, 16, 3, Bytes(16, 0));
  scattered.masks = {0xF00F, 0x00F0, 0x0F00};
  const Case cases[] = {{layout(40, 4, 1, {0, 1}), 0, "RLE8 on 4-bit pixels is not read"},
                        {layout(40, 8, 2, {0, 1}), 201, "RLE4 on 8-bit pixels is not read"},
                        {hugeRle, 0, "a size of 32767 x 32767 is past the limits"},
                        {layout(40, 8, 3, Bytes(8, 0)), 390, "bit fields on 8-bit pixels are not read"},
                        {scattered, 390, "bit fields that are not one run of bits are not read"},
                        {layout(40, 2, 0, Bytes(8, 0)), 413, "a bit count of 2 is not read"},
                        {layout(20, 8, 0, Bytes(8, 0)), 547, "a header of 20 bytes is not read"},
                        {shortStated, 297, "the file states less data than its rows hold"},
                        {wide, 0, "a size of 40000 x 1 is past the limits"},
                        {layout(40, 0, 4, Bytes(24, 0)), 0, "JPEG data is not read"},
                        {layout(124, 0, 5, Bytes(24, 0)), 0, "PNG data is not read"},
                        {layout(64, 24, 4, Bytes(24, 0)), 0, "RLE24 is not read"},
                        {layout(40, 24, 4, Bytes(24, 0)), 0, "RLE24 is not read"},
                        {layout(64, 1, 3, Bytes(8, 0)), 0, "Huffman 1D is not read"},
                        {layout(64, 16, 6, Bytes(16, 0)), 0, "compression 6 is not read"},
                        {layout(40, 24, 9, Bytes(24, 0)), 0, "compression 9 is not read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ExpectRefused(MakeBmp(c.layout), "resio/LOADBMP", c.line);
    EXPECT_EQ(LatestFailurePosition().detail, c.reason);
  }
}

TEST(BmpReader, FileSizeFieldOfZeroPassesAndLaterHeadersReadTheTableAfterThem) {
  for (std::uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
    BmpLayout s;
    s.headerSize = headerSize;
    s.fileSizeField = 0;
    s.data = {1, 2, 3, 4, 5, 6, 7, 8};  // bottom row 1 2 3 4, top row 5 6 7 8
    PictureHandle p = Load(s);
    ASSERT_TRUE(p) << headerSize;
    EXPECT_EQ(p->paletteCount, 256);
    EXPECT_EQ(p->aspect, 1.0);
    int index = -1;
    ExpectColour(Fetch(*p, 0, 0, &index), 5, 10, 15);
    EXPECT_EQ(index, 5);
    ExpectColour(Fetch(*p, 3, 1, &index), 4, 8, 12);
    EXPECT_EQ(index, 4);
  }
}

TEST(BmpReader, ColoursUsedIsNotConsultedAndAShortTableIsFollowedByTheBytesAfterIt) {
  BmpLayout s;
  s.coloursUsed = 16;
  s.tableEntries = 16;
  s.width = 4;
  s.height = 1;
  s.data = {0, 15, 16, 0};
  s.data.resize(1024, 0);  // so that all 256 entries can be read
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->paletteCount, 256);
  ExpectColour(Fetch(*p, 1, 0), 15, 30, 45);
  // Entry 16 is made of the pixel bytes (blue 0, green 15, red 16) that
  // follow the 16-entry table.
  int index = -1;
  ExpectColour(Fetch(*p, 2, 0, &index), 16, 15, 0);
  EXPECT_EQ(index, 16);
}

TEST(BmpReader, TrueColourFetchesTakeTheirBytesInFileOrderAndScaleTheirFields) {
  // 5-5-5 pixels: 0x7FFF is white; blue 0x1F alone; 0x4210 is 16 in each
  // channel, which repeats its top bits downwards to 0x84.
  BmpLayout s16;
  s16.bits = 16;
  s16.width = 3;
  s16.height = 1;
  s16.data = {0xFF, 0x7F, 0x1F, 0x00, 0x10, 0x42, 0, 0};
  PictureHandle p = Load(s16);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 24);
  int result = 0;
  ExpectColour(Fetch(*p, 0, 0, &result), 255, 255, 255);
  EXPECT_EQ(result, 1);
  ExpectColour(Fetch(*p, 1, 0), 0, 0, 255);
  ExpectColour(Fetch(*p, 2, 0), 0x84, 0x84, 0x84);

  // 5-6-5 bit fields after a 40-byte header and inside a 56-byte one:
  // green 0x20 of 6 bits is 0x82.
  for (std::uint32_t headerSize : {40u, 56u, 108u}) {
    BmpLayout f = s16;
    f.headerSize = headerSize;
    f.compression = 3;
    f.masks = {0xF800, 0x07E0, 0x001F};
    f.data = {0x00, 0x04, 0x1F, 0xF8, 0, 0, 0, 0};
    p = Load(f);
    ASSERT_TRUE(p) << headerSize;
    ExpectColour(Fetch(*p, 0, 0), 0, 0x82, 0);
    ExpectColour(Fetch(*p, 1, 0), 255, 0, 255);
    ExpectColour(Fetch(*p, 2, 0), 0, 0, 0);
  }
  BmpLayout odd = s16;
  odd.width = 1;
  odd.compression = 3;
  // A 3-bit red 5 is 10100000 (only 5 and 6 bits repeat theirs), a 13-bit
  // blue gives its top 8 bits.
  odd.masks = {0x0007, 0, 0xFFF8};  // 3-bit red, no green, 13-bit blue
  odd.data = {0x0D, 0x80, 0, 0};
  p = Load(odd);
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 0, 0), 0xA0, 0, 0x80);

  // 32 bits: the fourth byte (alpha) dropped; 10-bit fields give their top
  // 8 bits; an alpha mask of code 6 after a 40-byte header.
  BmpLayout s32;
  s32.bits = 32;
  s32.width = 1;
  s32.height = 1;
  s32.data = {0x10, 0x20, 0x30, 0x7F};
  p = Load(s32);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 24);
  ExpectColour(Fetch(*p, 0, 0), 0x30, 0x20, 0x10);
  BmpLayout ten = s32;
  ten.compression = 3;
  ten.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
  ten.data = {0xFF, 0x03, 0x00, 0x20};  // red 0x200, green 0, blue 0x3FF
  p = Load(ten);
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 0, 0), 0x80, 0, 0xFF);
  BmpLayout alphaFields = s32;
  alphaFields.compression = 6;
  alphaFields.masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
  alphaFields.data = {0x40, 0x30, 0x20, 0x10};
  p = Load(alphaFields);
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 0, 0), 0x30, 0x20, 0x10);

  BmpLayout core;
  core.headerSize = 12;
  core.bits = 4;
  core.width = 3;
  core.height = 1;
  core.data = {0x12, 0x30, 0, 0};
  p = Load(core);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->mode, 0);
  EXPECT_EQ(Fetch(*p, 0, 0, &result).red, 1);
  EXPECT_EQ(result, 1);
  Fetch(*p, 1, 0, &result);
  EXPECT_EQ(result, 2);
  Fetch(*p, 2, 0, &result);
  EXPECT_EQ(result, 3);
}

PictureHandle LoadRle(int width, int height, const Bytes& packed) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.compression = 1;
  s.data = packed;
  PictureHandle p = Load(s);
  EXPECT_TRUE(p);
  if (p) {
    EXPECT_EQ(p->mode, 1);
    EXPECT_EQ(p->packedSize, packed.size());
  }
  return p;
}

// The stored index of every pixel, bottom stored row first.
std::vector<int> StoredIndices(const PictureRecord& p) {
  std::vector<int> out;
  for (int row = 0; row < p.height; ++row) {
    for (int x = 0; x < p.width; ++x) {
      int index = -1;
      Fetch(p, x, p.height - 1 - row, &index);
      out.push_back(index);
    }
  }
  return out;
}

TEST(BmpReader, RunLengthEscapesAllTakeEffect) {
  // 8 x 3: a run of 3, a literal of 3 with its pad byte, end of line; a
  // delta of 2 right and 1 up; a run of 2; end of bitmap; then data never read.
  PictureHandle p = LoadRle(8, 3, {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1, 5, 5});
  ASSERT_TRUE(p);
  std::vector<int> expected = {7, 7, 7, 1, 2, 3, 0, 0,  //
                               0, 0, 0, 0, 0, 0, 0, 0,  //
                               0, 0, 9, 9, 0, 0, 0, 0};
  EXPECT_EQ(StoredIndices(*p), expected);
}

TEST(BmpReader, FourBitRunLengthEscapesAllTakeEffect) {
  // 8 x 3 pixels of 4 bits: a run of 3 alternating 7 and 1, a literal of 3
  // pixels (2 bytes, no pad), end of line; a delta of 2 right and 1 up; a
  // run of 2; end of bitmap; then data never read.
  BmpLayout s;
  s.width = 8;
  s.height = 3;
  s.bits = 4;
  s.compression = 2;
  s.data = {3, 0x71, 0, 3, 0x12, 0x30, 0, 0, 0, 2, 2, 1, 2, 0x99, 0, 1, 5, 5};
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->mode, 2);
  std::vector<int> expected = {7, 1, 7, 1, 2, 3, 0, 0,  //
                               0, 0, 0, 0, 0, 0, 0, 0,  //
                               0, 0, 9, 9, 0, 0, 0, 0};
  EXPECT_EQ(StoredIndices(*p), expected);
  // A literal of an odd byte count is padded; a run past the row's end goes
  // on into the next row, and one past the last row is cut off.
  s.height = 2;
  s.data = {0, 5, 0x12, 0x34, 0x50, 0, 12, 0xAB, 255, 0xCD};
  p = Load(s);
  ASSERT_TRUE(p);
  expected = {1,   2,   3,   4,   5,   0xA, 0xB, 0xA,  //
              0xB, 0xA, 0xB, 0xA, 0xB, 0xB, 0xC, 0xD};
  // The rows hold 8 pixels in 4 bytes each: the run of 12 fills the first
  // row from column 5 and 9 columns of the next (its pixels 8 on); the run
  // of 255 fills the rest.
  expected = {1, 2, 3, 4, 5, 0xA, 0xB, 0xA, 0xB, 0xA, 0xB, 0xA, 0xB, 0xA, 0xB, 0xA};
  EXPECT_EQ(StoredIndices(*p), expected);
}

TEST(BmpReader, NegativeHeightsStoreTheTopRowFirst) {
  BmpLayout s;
  s.height = -2;
  s.data = {1, 2, 3, 4, 5, 6, 7, 8};  // top row 1 2 3 4, bottom row 5 6 7 8
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->height, 2);
  int index = -1;
  Fetch(*p, 0, 0, &index);
  EXPECT_EQ(index, 1);
  Fetch(*p, 3, 1, &index);
  EXPECT_EQ(index, 8);
  // Run-length rows too: the first line coded is the top one.
  s.compression = 1;
  s.data = {4, 9, 0, 0, 4, 6, 0, 1};
  p = Load(s);
  ASSERT_TRUE(p);
  Fetch(*p, 0, 0, &index);
  EXPECT_EQ(index, 9);
  Fetch(*p, 0, 1, &index);
  EXPECT_EQ(index, 6);
}

TEST(BmpReader, Os2HeadersOfSixteenAndSixtyFourBytes) {
  for (std::uint32_t headerSize : {16u, 64u}) {
    BmpLayout s;
    s.headerSize = headerSize;
    s.data = {1, 2, 3, 4, 5, 6, 7, 8};
    PictureHandle p = Load(s);
    ASSERT_TRUE(p) << headerSize;
    EXPECT_EQ(p->paletteCount, 256);
    int index = -1;
    ExpectColour(Fetch(*p, 0, 0, &index), 5, 10, 15);
    EXPECT_EQ(index, 5);
  }
}

TEST(BmpReader, RunLengthDataWithoutEndCodeLoadsAndRunsCrossRows) {
  // A run of 10 on rows of 8 continues into the next stored row; a delta
  // whose dx passes the row end moves on to the following row, so the end
  // of line after it starts the row above that one; the data then simply
  // ends.
  PictureHandle p = LoadRle(8, 3, {10, 4, 0, 2, 5, 0, 1, 6, 0, 0, 1, 9});
  ASSERT_TRUE(p);
  std::vector<int> expected = {4, 4, 4, 4, 4, 4, 4, 4,  //
                               4, 4, 0, 0, 0, 0, 0, 6,  //
                               9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(StoredIndices(*p), expected);
}

TEST(BmpReader, RunLengthDataNeverWritesPastThePixelRows) {
  // Runs and literals far beyond the last row, a delta far up, and commands
  // cut off in the middle: all inside the buffers (the sanitizer build
  // checks), the rows that fit are kept.
  PictureHandle p = LoadRle(4, 2, {255, 1, 255, 2, 0, 2, 255, 255, 200, 3, 0, 9, 1, 2});
  ASSERT_TRUE(p);
  EXPECT_EQ(StoredIndices(*p), std::vector<int>(8, 1));
  p = LoadRle(4, 2, {0, 200, 1, 2});
  ASSERT_TRUE(p);
  EXPECT_EQ(StoredIndices(*p), std::vector<int>(8, 0));
}

// Random command streams: runs and literals of every length (most of them
// short), line ends (after rows overfilled by runs past their end, too),
// moves, now and then an end code, and the data cut off anywhere.
Bytes RandomRle8Commands(std::mt19937& random, std::size_t commands) {
  Bytes data;
  auto count = [&random] { return random() % 4 ? 1 + random() % 20 : 1 + random() % 255; };
  for (std::size_t c = 0; c < commands; ++c) {
    const unsigned kind = random() % 100;
    if (kind < 50) {
      data.insert(data.end(), {static_cast<std::uint8_t>(count()), static_cast<std::uint8_t>(random())});
    } else if (kind < 80) {
      const unsigned n = std::max(3u, static_cast<unsigned>(count()));
      data.insert(data.end(), {0, static_cast<std::uint8_t>(n)});
      for (unsigned k = 0; k < n + (n & 1); ++k) data.push_back(static_cast<std::uint8_t>(random()));
    } else if (kind < 92) {
      data.insert(data.end(), {0, 0});
    } else if (kind < 96) {
      data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random() % 3)});
    } else if (kind < 99) {
      // A stretch of short runs, now and then one a little too long.
      for (unsigned k = 8 + random() % 40; k > 0; --k) {
        const unsigned n = random() % 16 ? 1 + random() % 16 : 17;
        data.insert(data.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(random())});
      }
    } else {
      data.insert(data.end(), {0, 1});
    }
  }
  if (random() % 2) data.resize(random() % (data.size() + 1));
  return data;
}

// The rows a run-length decoding gives from zeros, and a guard past them
// that no form may write.
Bytes DecodeRle8Rows(BmpRle8Decode decode, const Bytes& data, int width, int height) {
  constexpr std::size_t kGuard = 48;
  PictureRecord picture{};
  picture.width = static_cast<std::int16_t>(width);
  picture.height = static_cast<std::int16_t>(height);
  picture.bitmap.rowBytes = static_cast<std::uint16_t>((width + 3) / 4 * 4);
  const std::size_t size = std::size_t{picture.bitmap.rowBytes} * static_cast<std::size_t>(height);
  Bytes pixels(size + kGuard, 0);
  std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(size), pixels.end(), 0xA5);
  picture.pixels = pixels.data();
  decode(data.data(), data.size(), picture);
  EXPECT_EQ(Bytes(pixels.begin() + static_cast<std::ptrdiff_t>(size), pixels.end()), Bytes(kGuard, 0xA5))
      << "written past the rows";
  pixels.resize(size);
  return pixels;
}

using BmpRle8Forms = KernelLevelTest;
VORK_AT_EVERY_KERNEL_LEVEL(BmpRle8Forms);

TEST_P(BmpRle8Forms, DecodeAsThePlainForm) {
  // Row strides from below one fast store to several hundred bytes, and
  // pictures smaller and larger than a command can reach.
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {{1, 1}, {3, 5}, {17, 2}, {37, 9}, {64, 64}, {300, 4}, {1001, 3}, {2000, 40}};
  std::mt19937 random(808);
  for (const Shape& shape : shapes) {
    for (std::size_t commands : {4u, 60u, 600u, 6000u}) {
      // Many short streams, a few long ones.
      const int trials = commands < 6000 ? 300 : 10;
      for (int trial = 0; trial < trials; ++trial) {
        const Bytes data = RandomRle8Commands(random, commands);
        const Bytes expected = DecodeRle8Rows(DecodeBmpRle8Plain, data, shape.width, shape.height);
        const Bytes pixels = DecodeRle8Rows(GetParam().decodeBmpRle8, data, shape.width, shape.height);
        const auto differs = std::mismatch(pixels.begin(), pixels.end(), expected.begin()).first;
        ASSERT_TRUE(differs == pixels.end())
            << shape.width << "x" << shape.height << ", " << commands << " commands, trial " << trial
            << ": first wrong byte " << (differs - pixels.begin());
      }
    }
  }
}

TEST(BmpReader, UncompressedDataShorterThanTheRowsFails) {
  BmpLayout s;
  s.data.assign(7, 1);
  s.fileSizeField = 100000;
  PictureLoad status{};
  EXPECT_FALSE(LoadBytes(MakeBmp(s), status));
  EXPECT_EQ(status, PictureLoad::Failed);
}

// ---- ILBM ----

TEST(IlbmReader, FourPlanesWithCmapAndNoCamgAreIndexed) {
  IlbmLayout s;
  s.width = 10;
  s.height = 3;
  s.planes = 4;
  s.body = IlbmBodyFromValues(10, 3, 4, 0, [](unsigned x, unsigned y) { return (x + 3 * y) % 16; });
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->format, kFormatIlbm);
  EXPECT_EQ(p->depth, 4);
  EXPECT_EQ(p->aspect, 1.0);
  EXPECT_EQ(p->mode, 0);
  EXPECT_EQ(p->fetchPixel, &FetchPlanarIndex);
  EXPECT_EQ(p->bitmap.rowBytes, 2);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      int index = -1;
      ColourEntry c = Fetch(*p, x, y, &index);
      const int v = (x + 3 * y) % 16;
      EXPECT_EQ(index, v);
      ExpectColour(c, (16 * v) & 255, 8 * v, 4 * v);
    }
  }
}

TEST(IlbmReader, AspectComesFromTheDisplayMode) {
  const std::pair<std::uint32_t, double> cases[] = {{0x8004, 1.0}, {0x8000, 2.0}, {0x0004, 0.5}, {0, 1.0}};
  for (const auto& [camg, aspect] : cases) {
    IlbmLayout s;
    s.camg = true;
    s.camgValue = camg;
    PictureHandle p = Load(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->aspect, aspect) << std::hex << camg;
    EXPECT_EQ(p->mode, static_cast<std::int32_t>(camg));
  }
}

TEST(IlbmReader, Ham6ModifiesTheCurrentColourAndEveryRowStartsFromEntryZero) {
  // Row 0: 0x2A (red := 0xA), 0x15 (blue := 5), 0x3C (green := 0xC), 0x03
  // (entry 3). Row 1: 0x1F (blue := 0xF) starts from entry 0, not from the
  // last colour of row 0.
  const unsigned values[2][4] = {{0x2A, 0x15, 0x3C, 0x03}, {0x1F, 0, 0, 0}};
  IlbmLayout s;
  s.width = 4;
  s.height = 2;
  s.planes = 6;
  s.camg = true;
  s.camgValue = 0x800;
  s.body = IlbmBodyFromValues(4, 2, 6, 0, [&](unsigned x, unsigned y) { return values[y][x]; });
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 24);
  EXPECT_EQ(p->bitmap.planeCount, 12);
  EXPECT_EQ(p->paletteCount, 0);
  EXPECT_EQ(p->channelPlanes, 4);
  EXPECT_EQ(p->channelShift, 4);
  EXPECT_EQ(p->channelUnit, 16);
  int result = 0;
  // Entry 0 is black; entry 3 is (48, 24, 12), cut to 4 bits a channel.
  ExpectColour(Fetch(*p, 0, 0, &result), 0xA0, 0, 0);
  EXPECT_EQ(result, 1);
  ExpectColour(Fetch(*p, 1, 0), 0xA0, 0, 0x50);
  ExpectColour(Fetch(*p, 2, 0), 0xA0, 0xC0, 0x50);
  ExpectColour(Fetch(*p, 3, 0), 0x30, 0x10, 0x00);
  ExpectColour(Fetch(*p, 0, 1), 0, 0, 0xF0);
}

// Random hold-and-modify pictures (odd and even heights, widths around 64,
// a palette shorter than the values, a mask plane) against the walk done
// here, pixel by pixel, on the values the file stores.
TEST(IlbmReader, HamPicturesGiveTheColoursOfTheirWalk) {
  std::mt19937 random(6);
  for (unsigned planes : {6u, 8u}) {
    for (unsigned width : {1u, 63u, 64u, 65u, 130u, 200u}) {
      for (unsigned height : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(std::to_string(planes) + " planes, " + std::to_string(width) + "x" + std::to_string(height));
        std::vector<unsigned> values(width * height);
        for (auto& v : values) v = random() % (1u << planes);
        IlbmLayout s;
        s.width = width;
        s.height = height;
        s.planes = planes;
        s.masking = height % 2;
        s.cmapEntries = planes == 6 ? 10 : 50;
        s.camg = true;
        s.camgValue = 0x800;
        s.body = IlbmBodyFromValues(width, height, planes, s.masking,
                                    [&](unsigned x, unsigned y) { return values[y * width + x]; });
        PictureHandle p = Load(s);
        ASSERT_TRUE(p);
        const unsigned d = planes - 2;
        for (unsigned y = 0; y < height; ++y) {
          // MakeIlbm's entry i is (16i, 8i, 4i) of the low byte.
          auto entry = [&](unsigned i) {
            const int n = static_cast<int>(i) < s.cmapEntries ? static_cast<int>(i) : -1;
            return n < 0 ? ColourEntry{0, 0, 0, 0}
                         : ColourEntry{static_cast<std::uint8_t>(16 * n), static_cast<std::uint8_t>(8 * n),
                                       static_cast<std::uint8_t>(4 * n), 0};
          };
          unsigned red = entry(0).red >> (8 - d), green = entry(0).green >> (8 - d), blue = entry(0).blue >> (8 - d);
          for (unsigned x = 0; x < width; ++x) {
            const unsigned v = values[y * width + x];
            const unsigned data = v & ((1u << d) - 1);
            switch (v >> d) {
              case 0:
                red = entry(v).red >> (8 - d);
                green = entry(v).green >> (8 - d);
                blue = entry(v).blue >> (8 - d);
                break;
              case 1: blue = data; break;
              case 2: red = data; break;
              default: green = data; break;
            }
            const ColourEntry got = Fetch(*p, static_cast<int>(x), static_cast<int>(y));
            ASSERT_EQ(got.red, red << (8 - d)) << x << "," << y;
            ASSERT_EQ(got.green, green << (8 - d)) << x << "," << y;
            ASSERT_EQ(got.blue, blue << (8 - d)) << x << "," << y;
          }
        }
      }
    }
  }
}

// A random palette of 1 << d entries, d bits a channel (red in bits 0-7,
// green in 8-15, blue in 16-23).
std::vector<std::uint32_t> RandomHamPalette(std::mt19937& random, unsigned d) {
  std::vector<std::uint32_t> palette(1u << d);
  for (auto& entry : palette) entry = static_cast<std::uint32_t>(random()) & (((1u << d) - 1) * 0x010101u);
  return palette;
}

// The steps of hold-and-modify values of `depth` planes with `palette`.
HamSteps HamStepsOf(const std::vector<std::uint32_t>& palette, int depth) {
  const unsigned d = static_cast<unsigned>(depth) - 2;
  HamSteps steps;
  steps.depth = depth;
  steps.start = palette[0];
  for (unsigned v = 0; v < (1u << depth); ++v) {
    const unsigned data = v & ((1u << d) - 1);
    const unsigned kind = v >> d;
    const std::uint32_t keeps[4] = {0, 0x00FFFF, 0xFFFF00, 0xFF00FF};
    const std::uint32_t sets[4] = {kind == 0 ? palette[data] : 0, data << 16, data, data << 8};
    steps.keep[v] = keeps[kind];
    steps.set[v] = sets[kind];
  }
  return steps;
}

// What value `v` does to the red, green and blue of `channel`, done by
// hand: a palette entry, or one channel set to the data bits.
void StepChannelsByHand(unsigned (&channel)[3], unsigned v, const std::vector<std::uint32_t>& palette, unsigned d) {
  const unsigned data = v & ((1u << d) - 1);
  switch (v >> d) {
    case 0:
      for (int c = 0; c < 3; ++c) channel[c] = (palette[data] >> (8 * c)) & 0xFF;
      break;
    case 1: channel[2] = data; break;
    case 2: channel[0] = data; break;
    default: channel[1] = data; break;
  }
}

// The walk against the walk done here channel by channel, on random values
// with random palettes, one row and two.
TEST(IlbmReader, HamWalkGivesTheColoursOfTheValues) {
  std::mt19937 random(808);
  for (int depth = 3; depth <= 8; ++depth) {
    const unsigned d = static_cast<unsigned>(depth) - 2;
    const std::vector<std::uint32_t> palette = RandomHamPalette(random, d);
    const HamSteps steps = HamStepsOf(palette, depth);
    for (int width : {1, 5, 63, 64, 65, 127, 128, 129, 300}) {
      for (int rows : {1, 2}) {
        const std::size_t n = static_cast<std::size_t>(width);
        Bytes values(n * rows);
        // Long stretches without a palette value now and then, so that a
        // channel is carried over whole blocks.
        const unsigned lowest = random() % 3 == 0 ? 1u << d : 0;
        for (auto& v : values) v = static_cast<std::uint8_t>(lowest + random() % ((1u << depth) - lowest));
        std::vector<std::uint32_t> expected(values.size());
        for (int r = 0; r < rows; ++r) {
          unsigned channel[3] = {palette[0] & 0xFF, (palette[0] >> 8) & 0xFF, palette[0] >> 16};
          for (std::size_t x = 0; x < n; ++x) {
            StepChannelsByHand(channel, values[r * n + x], palette, d);
            expected[r * n + x] = channel[0] | channel[1] << 8 | channel[2] << 16;
          }
        }
        std::vector<std::uint32_t> colours(values.size() + 1, 0xA5A5A5A5u);
        WalkHam(steps, values.data(), width, rows, colours.data());
        EXPECT_EQ(colours.back(), 0xA5A5A5A5u);
        colours.pop_back();
        EXPECT_EQ(colours, expected) << "depth " << depth << ", width " << width << ", rows " << rows;
      }
    }
  }
}

// Every level's conversion of hold-and-modify rows against the colours
// walked here channel by channel and put into planes bit by bit: random
// values, long stretches now and then that set no palette entry (so that a
// channel is carried across whole steps of the vector forms), widths about
// the steps' sizes, one row and two. The file rows are exactly as long as
// their pixels need, and each channel row has a guard byte past its bytes.
using HamRowForms = KernelLevelTest;
VORK_AT_EVERY_KERNEL_LEVEL(HamRowForms);

TEST_P(HamRowForms, GiveThePlanesOfTheWalkedColours) {
  std::mt19937 random(2626);
  constexpr std::uint8_t kGuard = 0x5A;
  HamScratch scratch;
  for (int depth = 3; depth <= 8; ++depth) {
    const unsigned d = static_cast<unsigned>(depth) - 2;
    const std::vector<std::uint32_t> palette = RandomHamPalette(random, d);
    const HamSteps steps = HamStepsOf(palette, depth);
    for (int width : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 95, 96, 97, 127, 129, 200, 333}) {
      for (int rows : {1, 2}) {
        SCOPED_TRACE("depth " + std::to_string(depth) + ", width " + std::to_string(width) + ", rows " +
                     std::to_string(rows));
        const auto n = static_cast<std::size_t>(width);
        const std::size_t bytes = (n + 7) / 8;
        std::vector<Bytes> file(2 * depth, Bytes(bytes, 0));
        std::vector<Bytes> expected(2 * 3 * d, Bytes(bytes + 1, 0));
        for (int r = 0; r < rows; ++r) {
          unsigned channel[3] = {palette[0] & 0xFF, (palette[0] >> 8) & 0xFF, palette[0] >> 16};
          const unsigned lowest = random() % 3 == 0 ? 1u << d : 0;
          for (std::size_t x = 0; x < n; ++x) {
            const unsigned v = static_cast<unsigned>(lowest + random() % ((1u << depth) - lowest));
            const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
            for (int p = 0; p < depth; ++p) {
              if ((v >> p) & 1) file[r * depth + p][x / 8] |= bit;
            }
            StepChannelsByHand(channel, v, palette, d);
            for (unsigned c = 0; c < 3; ++c) {
              for (unsigned p = 0; p < d; ++p) {
                if ((channel[c] >> p) & 1) expected[(r * 3 + c) * d + p][x / 8] |= bit;
              }
            }
          }
        }
        for (Bytes& plane : expected) plane[bytes] = kGuard;
        std::vector<Bytes> made(2 * 3 * d, Bytes(bytes + 1, kGuard));
        const std::uint8_t* fileRows[2][8] = {};
        std::uint8_t* channelRows[2][kPlaneSlots] = {};
        for (int r = 0; r < 2; ++r) {
          for (int p = 0; p < depth; ++p) fileRows[r][p] = file[r * depth + p].data();
          for (unsigned i = 0; i < 3 * d; ++i) channelRows[r][i] = made[r * 3 * d + i].data();
        }
        GetParam().hamRows(steps, fileRows, rows, width, channelRows, scratch);
        for (std::size_t i = 0; i < rows * 3 * d; ++i) EXPECT_EQ(made[i], expected[i]) << "channel plane " << i;
      }
    }
  }
}

// The planes' block is not zero-filled, so the byte of a row past the last
// pixel's byte is cleared by the conversion: a block of 0xFF bytes of the
// same size is released just before, so that a missed byte shows.
TEST(IlbmReader, HamRowsLeaveNoByteUndefined) {
  IlbmLayout s;
  s.width = 8;  // one byte of pixels in a row of two
  s.height = 1000;
  s.planes = 6;
  s.camg = true;
  s.camgValue = 0x800;
  s.body = IlbmBodyFromValues(8, 1000, 6, 0, [](unsigned x, unsigned y) { return (x * 7 + y) % 64; });
  const Bytes file = MakeIlbm(s);
  const std::size_t blockSize = 12 * 2 * 1000;
  for (int attempt = 0; attempt < 3; ++attempt) {
    {
      MemBlock<std::uint8_t> dirty(static_cast<std::uint8_t*>(MemAllocUnfilled(blockSize)));
      ASSERT_TRUE(dirty);
      std::memset(dirty.get(), 0xFF, blockSize);
    }
    PictureHandle p(AllocateBlock<PictureRecord>(1).release());
    ASSERT_EQ(LoadIlbmFromMemory(file.data(), file.size(), *p), 1);
    ASSERT_EQ(p->bitmap.planeCount, 12);
    for (int plane = 0; plane < 12; ++plane) {
      for (int y = 0; y < 1000; ++y) ASSERT_EQ(p->bitmap.planes[plane][2 * y + 1], 0) << plane << ", " << y;
    }
  }
}

TEST(IlbmReader, HalfBriteHalvesTheLowerEntryUnlessThePaletteHoldsTheValue) {
  IlbmLayout s;
  s.width = 2;
  s.height = 1;
  s.planes = 6;
  s.camg = true;
  s.camgValue = 0x80;
  s.cmapEntries = 32;
  s.body = IlbmBodyFromValues(2, 1, 6, 0, [](unsigned x, unsigned) { return x ? 37u : 5u; });
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->fetchPixel, &FetchHalfBrite);
  int index = -1;
  ExpectColour(Fetch(*p, 1, 0, &index), 40, 20, 10);  // entry 5 (80, 40, 20) halved
  EXPECT_EQ(index, 37);
  ExpectColour(Fetch(*p, 0, 0), 80, 40, 20);
  // A file that stores all 64 colours says how the upper half looks.
  s.cmapEntries = 64;
  p = Load(s);
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 1, 0, &index), (16 * 37) & 255, (8 * 37) & 255, 4 * 37);
  EXPECT_EQ(index, 37);
}

TEST(IlbmReader, ValuesBeyondThePaletteFetchBlack) {
  IlbmLayout s;
  s.width = 1;
  s.height = 1;
  s.planes = 4;
  s.cmapEntries = 4;
  s.body = IlbmBodyFromValues(1, 1, 4, 0, [](unsigned, unsigned) { return 9u; });
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  int index = -1;
  ExpectColour(Fetch(*p, 0, 0, &index), 0, 0, 0);
  EXPECT_EQ(index, 9);
}

TEST(IlbmReader, DeepPicturesWithoutCmapFetchRedGreenBluePlanes) {
  IlbmLayout s;
  s.width = 3;
  s.height = 1;
  s.planes = 24;
  s.cmapEntries = -1;
  const std::uint32_t colours[3] = {0x123456, 0xFF0080, 0x01FE7F};  // blue, green, red bytes
  s.body = IlbmBodyFromValues(3, 1, 24, 0, [&](unsigned x, unsigned) { return colours[x]; });
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 24);
  EXPECT_EQ(p->channelPlanes, 8);
  ExpectColour(Fetch(*p, 0, 0), 0x56, 0x34, 0x12);
  ExpectColour(Fetch(*p, 1, 0), 0x80, 0x00, 0xFF);
  ExpectColour(Fetch(*p, 2, 0), 0x7F, 0xFE, 0x01);
  // A CMAP too short for one entry gives no palette: RGB planes again.
  s.cmapEntries = 0;
  s.cmapBytes = 2;
  p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->paletteCount, 0);
  ExpectColour(Fetch(*p, 0, 0), 0x56, 0x34, 0x12);
}

TEST(IlbmReader, ACmapOf300EntriesKeepsTheFirst256) {
  IlbmLayout s;
  s.planes = 8;
  s.cmapEntries = 300;
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->paletteCount, 256);
}

TEST(IlbmReader, MaskRowsAreDroppedAlsoWithThirtyTwoPlanes) {
  for (unsigned planes : {3u, 32u}) {
    IlbmLayout s;
    s.width = 5;
    s.height = 2;
    s.planes = planes;
    s.masking = 1;
    s.cmapEntries = planes == 3 ? 8 : -1;
    s.body = IlbmBodyFromValues(5, 2, planes, 1, [](unsigned x, unsigned y) { return (x + y) % 8; });
    PictureHandle p = Load(s);
    ASSERT_TRUE(p) << planes;
    EXPECT_EQ(p->bitmap.planeCount, planes);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 5; ++x) {
        if (planes == 3) {
          int index = -1;
          Fetch(*p, x, y, &index);
          EXPECT_EQ(index, (x + y) % 8);
        } else {
          EXPECT_EQ(Fetch(*p, x, y).red, (x + y) % 8);
        }
      }
    }
  }
}

TEST(IlbmReader, ByteRun1RowsMustEndExactlyAtTheRowEnd) {
  // Rows of 2 bytes, 1 plane, 2 rows. -128 is skipped; a repeat run (-2:
  // three bytes) would cross the row end.
  IlbmLayout s;
  s.width = 16;
  s.height = 2;
  s.planes = 1;
  s.cmapEntries = 2;
  s.compression = 1;
  s.body = {0x80, 0x01, 0xAA, 0x55, 0xFF, 0x0F};
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  int index = -1;
  Fetch(*p, 0, 0, &index);
  EXPECT_EQ(index, 1);
  Fetch(*p, 1, 0, &index);
  EXPECT_EQ(index, 0);
  Fetch(*p, 4, 1, &index);
  EXPECT_EQ(index, 1);
  s.body = {0xFE, 0xAA, 0x00, 0x00};
  ExpectRefused(MakeIlbm(s), "resio/READPICT", 346);
}

TEST(UnpackByteRun1, FailsWhenThePackedDataRunsOut) {
  std::uint8_t row[4];
  const std::uint8_t literal[] = {3, 1, 2, 3};  // asks for 4 bytes, has 3
  EXPECT_EQ(UnpackByteRun1(literal, sizeof literal, row, 4), -1);
  const std::uint8_t repeat[] = {0xFD};  // a repeat without its byte
  EXPECT_EQ(UnpackByteRun1(repeat, sizeof repeat, row, 4), -1);
  const std::uint8_t fits[] = {0xFF, 7, 1, 8, 9};
  EXPECT_EQ(UnpackByteRun1(fits, sizeof fits, row, 4), 5);
  EXPECT_EQ(row[0], 7);
  EXPECT_EQ(row[3], 9);
}

// Packets of every kind and length, the row filled with room to spare or
// exactly, against a decoder of one byte at a time: the same bytes in the
// row, the same packed bytes used, the same failures for data that runs out
// or a packet that crosses the row's end, and nothing written past the room.
TEST(UnpackByteRun1, WritingInBlocksGivesTheRowsOfOneByteAtATime) {
  std::mt19937 random(128);
  auto reference = [](const Bytes& packed, std::size_t rowBytes, Bytes& row) -> long {
    std::size_t in = 0;
    for (std::size_t out = 0; out < rowBytes;) {
      if (in >= packed.size()) return -1;
      const unsigned control = packed[in++];
      if (control == 128) continue;
      const std::size_t count = control < 128 ? control + 1 : 257 - control;
      for (std::size_t k = 0; k < count; ++k) {
        if (out >= rowBytes || in >= packed.size()) return -1;
        row[out++] = packed[in];
        if (control < 128) ++in;
      }
      if (control > 128) ++in;
    }
    return static_cast<long>(in);
  };
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t rowBytes = 1 + random() % 600;
    Bytes packed;
    for (std::size_t made = 0; made < rowBytes + 40;) {
      const unsigned kind = random() % 8;
      const unsigned length = kind < 5 ? 1 + random() % 20 : 1 + random() % 128;
      if (kind == 7 && random() % 4 == 0) {
        packed.push_back(128);
      } else if (kind % 2) {
        packed.push_back(static_cast<std::uint8_t>(length - 1));
        for (unsigned k = 0; k < length; ++k) packed.push_back(static_cast<std::uint8_t>(random()));
        made += length;
      } else {
        const unsigned count = length < 2 ? 2 : length;
        packed.insert(packed.end(), {static_cast<std::uint8_t>(257 - count), static_cast<std::uint8_t>(random())});
        made += count;
      }
    }
    // Cut short now and then, anywhere.
    if (trial % 3 == 0) packed.resize(random() % (packed.size() + 1));
    Bytes expected(rowBytes, 0);
    const long expectedUsed = reference(packed, rowBytes, expected);
    for (std::size_t room : {rowBytes, rowBytes + 127, rowBytes + 128 + random() % 300}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", room " + std::to_string(room));
      Bytes row(room + 1, 0xEE);
      const long used = UnpackByteRun1(packed.data(), packed.size(), row.data(), rowBytes, room);
      ASSERT_EQ(used, expectedUsed);
      EXPECT_EQ(row[room], 0xEE);
      if (used >= 0) {
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), row.begin()));
      }
    }
  }
}

TEST(IlbmReader, RowsUpTo508BytesLoad) {
  IlbmLayout s;
  s.width = 254 * 16;
  s.height = 1;
  s.planes = 1;
  s.cmapEntries = 2;
  EXPECT_TRUE(Load(s));
  s.width += 1;
  ExpectRefused(MakeIlbm(s), "resio/READPICT", 346);
}

// A FORM of type ILBM that holds the one chunk and nothing else.
Bytes IlbmFormOfOneChunk(const char* id, const Bytes& data) {
  Bytes form;
  PutText(form, "ILBM");
  PutChunk(form, id, data);
  Bytes file;
  PutText(file, "FORM");
  PutU32BE(file, static_cast<std::uint32_t>(form.size()));
  file.insert(file.end(), form.begin(), form.end());
  return file;
}

TEST(IlbmReader, MalformedFilesAreRefusedAfterTheWalk) {
  struct Case {
    const char* what;
    Bytes file;
  };
  IlbmLayout base;
  Bytes pastEnd = MakeIlbm(base);
  pastEnd[7] += 2;  // FORM size runs past the end of the file
  Bytes oddForm = MakeIlbm(base);
  oddForm.push_back(0);
  oddForm[7] += 1;  // FORM ends at an odd position
  const Bytes bodyFirst = IlbmFormOfOneChunk("BODY", Bytes(16, 0));
  Bytes inner;
  PutText(inner, "ILBM");
  const Bytes prop = IlbmFormOfOneChunk("PROP", inner);
  IlbmLayout shortBody;
  shortBody.body.assign(5, 0);
  IlbmLayout tooManyPlanes;
  tooManyPlanes.planes = 33;
  tooManyPlanes.cmapEntries = -1;
  IlbmLayout vertical;
  vertical.compression = 2;
  IlbmLayout noPixels;
  noPixels.width = 0;
  const Case cases[] = {{"FORM past the end", pastEnd},          {"odd FORM end", oddForm},
                        {"BODY before BMHD", bodyFirst},         {"PROP in the FORM", prop},
                        {"BODY too short", MakeIlbm(shortBody)}, {"33 planes", MakeIlbm(tooManyPlanes)},
                        {"compression 2", MakeIlbm(vertical)},   {"no pixels", MakeIlbm(noPixels)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.file, "resio/READPICT", 346);
  }
}

TEST(IlbmReader, WalkResultsNameWhatWentWrong) {
  IlbmLayout base;
  Bytes good = MakeIlbm(base);
  PictureRecord record{};
  IlbmWalk result = IlbmWalk::GoOn;
  EXPECT_EQ(ReadIlbmPicture(good.data(), good.size(), record, &result), 1);
  EXPECT_EQ(result, IlbmWalk::PictureRead);
  MemFree(record.bitmap.planes[0]);
  MemFree(record.palette);

  // A BMHD of 10 bytes is shorter than the 20 the reader takes from it.
  const Bytes truncated = IlbmFormOfOneChunk("BMHD", Bytes(10, 0));
  PictureRecord other{};
  EXPECT_EQ(ReadIlbmPicture(truncated.data(), truncated.size(), other, &result), 0);
  EXPECT_EQ(result, IlbmWalk::ChunkTooShort);
  EXPECT_STREQ(IlbmWalkText(result), "chunk shorter than a read needs");
  EXPECT_EQ(ReadIlbmPicture(good.data(), 7, other, &result), 0);
  EXPECT_EQ(result, IlbmWalk::NotIff);
}

TEST(IlbmReader, HamOutsideSixToEightPlanesIsNotConverted) {
  IlbmLayout s;
  s.planes = 10;
  s.camg = true;
  s.camgValue = 0x800;
  s.cmapEntries = 16;
  ExpectRefused(MakeIlbm(s), "resio/READPICT", 338);
  EXPECT_EQ(LatestFailurePosition().detail, "hold-and-modify pictures of 10 planes are not read");
}

// ---- PCX ----

TEST(PcxReader, TwoHundredFiftySixColoursWithoutTheMarkerAreBlack) {
  PcxLayout s;
  s.data = {1, 2, 3, 4, 5, 6, 7, 8};
  s.palette256 = true;
  s.marker = 11;
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  int index = -1;
  ExpectColour(Fetch(*p, 2, 1, &index), 0, 0, 0);
  EXPECT_EQ(index, 7);
  s.marker = 12;
  p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->format, kFormatPcx);
  EXPECT_EQ(p->paletteCount, 256);
  ExpectColour(Fetch(*p, 2, 1, &index), 7, 248, 3);
  EXPECT_EQ(p->aspect, 0.0);
  EXPECT_EQ(p->mode, 0);
}

TEST(PcxReader, SixteenColoursBuildTheirIndexFromFourPlanes) {
  PcxLayout s;
  s.bits = 1;
  s.planes = 4;
  s.xmax = 7;
  s.ymax = 0;
  s.bytesPerLine = 1;
  for (int i = 0; i < 16; ++i) s.headerColours.insert(s.headerColours.end(), {std::uint8_t(i), 0, std::uint8_t(2 * i)});
  // Planes 0..3 of the one line: pixel x has index x + 8 * (x & 1).
  s.data = {0x55, 0x33, 0x0F, 0x55};
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 4);
  EXPECT_EQ(p->pcxPlanes, 4);
  EXPECT_EQ(p->paletteCount, 16);
  for (int x = 0; x < 8; ++x) {
    int index = -1;
    ColourEntry c = Fetch(*p, x, 0, &index);
    const int expected = x + 8 * (x & 1);
    EXPECT_EQ(index, expected) << x;
    EXPECT_EQ(c.red, expected);
    EXPECT_EQ(c.blue, 2 * expected);
  }
}

TEST(PcxReader, WindowSizeRunsAndTheEncodingByte) {
  // xmin 10, xmax 329: 320 wide. One run of 63 + 63 + ... fills each line;
  // the encoding byte says "uncompressed", and the data is run-length all
  // the same.
  PcxLayout s;
  s.xmin = 10;
  s.xmax = 329;
  s.ymax = 0;
  s.bytesPerLine = 320;
  s.encoding = 0;
  for (int i = 0; i < 5; ++i) s.data.insert(s.data.end(), {0xFF, 9});
  s.data.insert(s.data.end(), {0xC5, 9});  // 5 x 63 + 5 = 320
  s.palette256 = true;
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 320);
  EXPECT_EQ(p->height, 1);
  int index = -1;
  Fetch(*p, 319, 0, &index);
  EXPECT_EQ(index, 9);
}

TEST(PcxReader, ARunPastTheLineEndGoesOnIntoTheNextLine) {
  PcxLayout s;  // 4 x 2, 8 bits
  s.data = {0xC6, 3, 0xC2, 4};
  s.palette256 = true;
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  const int expected[2][4] = {{3, 3, 3, 3}, {3, 3, 4, 4}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      int index = -1;
      Fetch(*p, x, y, &index);
      EXPECT_EQ(index, expected[y][x]);
    }
  }
  // A run past the last line stays outside the picture.
  s.data = {0xFF, 3};
  p = Load(s);
  ASSERT_TRUE(p);
}

TEST(PcxReader, TwoBitAndOneBitFetches) {
  PcxLayout s;
  s.bits = 2;
  s.xmax = 4;
  s.ymax = 0;
  s.bytesPerLine = 2;
  s.headerColours = {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
  s.data = {0x1B, 0x80};  // 0 1 2 3 | 2
  PictureHandle p = Load(s);
  ASSERT_TRUE(p);
  for (int x = 0; x < 5; ++x) {
    int index = -1;
    ColourEntry c = Fetch(*p, x, 0, &index);
    const int expected = x < 4 ? x : 2;
    EXPECT_EQ(index, expected);
    EXPECT_EQ(c.red, 10 * expected);
  }
  // Two-colour pictures whose header map is empty show black and white.
  PcxLayout mono;
  mono.bits = 1;
  mono.xmax = 7;
  mono.ymax = 0;
  mono.bytesPerLine = 2;
  mono.data = {0x81, 0x00};
  p = Load(mono);
  ASSERT_TRUE(p);
  int index = -1;
  ExpectColour(Fetch(*p, 0, 0, &index), 255, 255, 255);
  EXPECT_EQ(index, 1);
  ExpectColour(Fetch(*p, 1, 0, &index), 0, 0, 0);
  EXPECT_EQ(index, 0);
}

TEST(PcxReader, RefusalsSayWhy) {
  struct Case {
    PcxLayout layout;
    int line;
    const char* reason;
  };
  PcxLayout twoPlanes;
  twoPlanes.planes = 2;
  twoPlanes.bytesPerLine = 4;
  PcxLayout nibbles;
  nibbles.bits = 4;
  nibbles.bytesPerLine = 2;
  PcxLayout narrow;  // 4 pixels of 8 bits in lines of 3 bytes
  narrow.bytesPerLine = 3;
  narrow.data.assign(6, 0);
  PcxLayout empty;
  empty.xmin = 5;
  empty.xmax = 3;
  PcxLayout deep;
  deep.bits = 12;
  PcxLayout truncated;
  truncated.bits = 1;
  truncated.planes = 4;
  truncated.bytesPerLine = 1;
  truncated.data = {1, 2, 3};
  const Case cases[] = {{twoPlanes, 193, "2 planes of 8 bits are not read"},
                        {nibbles, 193, "1 plane of 4 bits is not read"},
                        {deep, 193, "1 plane of 12 bits is not read"},
                        {narrow, 0, "a size of 4 x 2 with 3 bytes a line is not read"},
                        {empty, 0, "a size of -1 x 2 with 4 bytes a line is not read"},
                        {truncated, 0, "the run-length data ends before the last row"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ExpectRefused(MakePcx(c.layout), "resio/LOADPCX", c.line);
    EXPECT_EQ(LatestFailurePosition().detail, c.reason);
  }
  // A 256-colour file too short to hold the palette marker 769 bytes before
  // its end fails without a note of the reader's: the front end's says it
  // could not be read whole.
  PcxLayout noMarker;
  noMarker.data = {1, 2, 3, 4, 5, 6, 7, 8};
  ExpectRefused(MakePcx(noMarker), "resio/LOADIMG", 151);
  EXPECT_EQ(LatestFailurePosition().detail, "the picture could not be read whole");
}

TEST(PcxReader, ThreeOrFourPlanesOfEightBitsAreTrueColour) {
  // 2 x 1 pixels, lines of 3 bytes a plane: red 10 20, green 30 40, blue 50
  // 60 (and alpha 70 80, dropped), each line's third byte padding.
  for (unsigned planes : {3u, 4u}) {
    PcxLayout s;
    s.planes = planes;
    s.xmax = 1;
    s.ymax = 0;
    s.bytesPerLine = 3;
    const std::uint8_t lines[] = {10, 20, 0, 30, 40, 0, 50, 60, 0, 70, 80, 0};
    for (unsigned i = 0; i < 3 * planes; ++i) s.data.insert(s.data.end(), {0xC1, lines[i]});
    s.palette256 = false;
    PictureHandle p = Load(s);
    ASSERT_TRUE(p) << LatestFailurePosition().detail;
    EXPECT_EQ(p->depth, 24);
    EXPECT_EQ(p->paletteCount, 0);
    EXPECT_EQ(p->bitmap.planeCount, 3);
    int result = 0;
    ExpectColour(Fetch(*p, 0, 0, &result), 10, 30, 50);
    EXPECT_EQ(result, 1);
    ExpectColour(Fetch(*p, 1, 0), 20, 40, 60);
  }
}

// ---- Targa ----

PictureHandle LoadTargaBytes(const Bytes& file, TargaOrigin origin = TargaOrigin::File) {
  PictureHandle picture(AllocateBlock<PictureRecord>(1).release());
  if (!LoadTargaFromMemory(file.data(), file.size(), *picture, origin)) picture.reset();
  return picture;
}

TEST(TargaReader, OriginBitsPlaceRowsAndColumnsUnlessTheTopOriginIsAsked) {
  // Stored pixels 1 2 / 3 4 (first stored row first), in 32 bits.
  Bytes pixels;
  for (std::uint8_t v : {1, 2, 3, 4}) pixels.insert(pixels.end(), {v, static_cast<std::uint8_t>(v + 10), 0, 0xFF});
  struct Case {
    std::uint8_t descriptor;
    int atTopLeft, atTopRight, atBottomLeft;
  } cases[] = {{0x08, 3, 4, 1}, {0x28, 1, 2, 3}, {0x18, 4, 3, 2}, {0x38, 2, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.descriptor));
    PictureHandle p = Load(MakeTarga(2, 2, 32, c.descriptor, pixels));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format, kFormatTarga);
    EXPECT_EQ(p->depth, 24);
    int result = 0;
    EXPECT_EQ(Fetch(*p, 0, 0, &result).blue, c.atTopLeft);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Fetch(*p, 1, 0).blue, c.atTopRight);
    EXPECT_EQ(Fetch(*p, 0, 1).blue, c.atBottomLeft);
    ColourEntry e{1, 2, 3, 4};
    FetchPixel(e, *p, 0, 0);
    EXPECT_EQ(e.spare, 0);
    // The first stored row on top, as stored, whatever the bits say.
    p = LoadTargaBytes(MakeTarga(2, 2, 32, c.descriptor, pixels), TargaOrigin::Top);
    ASSERT_TRUE(p);
    ExpectColour(Fetch(*p, 0, 0), 0, 11, 1);
    EXPECT_EQ(Fetch(*p, 1, 0).blue, 2);
    EXPECT_EQ(Fetch(*p, 0, 1).blue, 3);
  }
}

TEST(TargaReader, EveryImageTypeGivesItsColours) {
  // Colour-mapped, after an identification field, with a 24-bit map from
  // index 2: pixel 3 is the map's second entry, pixel 1 has none (black).
  TargaLayout mapped;
  mapped.imageType = 1;
  mapped.width = 3;
  mapped.height = 1;
  mapped.bits = 8;
  mapped.descriptor = 0x20;
  mapped.id = {'n', 'a', 'm', 'e'};
  mapped.colourMap = true;
  mapped.mapFirst = 2;
  mapped.map = {10, 20, 30, 40, 50, 60};
  mapped.pixels = {3, 2, 1};
  PictureHandle p = Load(MakeTarga(mapped));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 8);
  EXPECT_EQ(p->paletteCount, 256);
  int index = -1;
  ExpectColour(Fetch(*p, 0, 0, &index), 60, 50, 40);
  EXPECT_EQ(index, 3);
  ExpectColour(Fetch(*p, 1, 0), 30, 20, 10);
  ExpectColour(Fetch(*p, 2, 0, &index), 0, 0, 0);
  EXPECT_EQ(index, 1);
  // A 16-bit map: 5-bit channels, their top bits repeated below them.
  mapped.mapEntryBits = 16;
  mapped.map = {0x1F, 0x7C, 0x10, 0x42};  // blue 31 and red 31; 16 in each
  p = Load(MakeTarga(mapped));
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 0, 0), 0x84, 0x84, 0x84);
  ExpectColour(Fetch(*p, 1, 0), 255, 0, 255);

  // Grey, 8 bits and 16 (grey, then alpha): a grey palette.
  p = Load(MakeTarga(2, 1, 8, 0, {7, 200}, 3));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->depth, 8);
  ExpectColour(Fetch(*p, 1, 0, &index), 200, 200, 200);
  EXPECT_EQ(index, 200);
  p = Load(MakeTarga(2, 1, 16, 0, {7, 0xFF, 200, 0}, 3));
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 0, 0, &index), 7, 7, 7);
  EXPECT_EQ(index, 7);

  // True colour of 15 and 16 bits (the top bit dropped), and 24 bits after
  // a colour map, which is skipped.
  for (unsigned bits : {15u, 16u}) {
    p = Load(MakeTarga(1, 1, bits, 0, {0x10, 0xC2}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->depth, 24);
    ExpectColour(Fetch(*p, 0, 0), 0x84, 0x84, 0x84);
  }
  TargaLayout skipped;
  skipped.width = 1;
  skipped.height = 1;
  skipped.colourMap = true;
  skipped.map = Bytes(9, 0xEE);
  skipped.id = {1, 2};
  skipped.pixels = {1, 2, 3};
  p = Load(MakeTarga(skipped));
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 0, 0), 3, 2, 1);
}

TEST(TargaReader, RunLengthPacketsGoOnAcrossRows) {
  // 3 x 2 of 24 bits, top row first: a run of 4 (crossing into the second
  // row), two raw pixels, then a run past the last pixel, cut off there.
  const Bytes packets = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
  PictureHandle p = Load(MakeTarga(3, 2, 24, 0x20, packets, 10));
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 2, 0), 3, 2, 1);
  ExpectColour(Fetch(*p, 0, 1), 3, 2, 1);
  ExpectColour(Fetch(*p, 1, 1), 6, 5, 4);
  ExpectColour(Fetch(*p, 2, 1), 9, 8, 7);
  Bytes longer = {0x85, 1, 2, 3};
  p = Load(MakeTarga(3, 1, 24, 0x20, longer, 10));
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 2, 0), 3, 2, 1);
  // Colour-mapped and grey run-length pictures.
  p = Load(MakeTarga(4, 1, 8, 0x20, {0x82, 9, 0x00, 4}, 11));
  ASSERT_TRUE(p);
  EXPECT_EQ(Fetch(*p, 2, 0).red, 9);
  EXPECT_EQ(Fetch(*p, 3, 0).red, 4);
  TargaLayout mapped;
  mapped.imageType = 9;
  mapped.width = 2;
  mapped.height = 1;
  mapped.bits = 8;
  mapped.colourMap = true;
  mapped.map = {10, 20, 30, 40, 50, 60};
  mapped.pixels = {0x81, 1};
  p = Load(MakeTarga(mapped));
  ASSERT_TRUE(p);
  ExpectColour(Fetch(*p, 1, 0), 60, 50, 40);
}

TEST(TargaReader, RefusalsSayWhy) {
  auto layout = [](std::uint8_t type, unsigned bits) {
    TargaLayout s;
    s.imageType = type;
    s.bits = bits;
    s.pixels = Bytes(16, 0);
    return s;
  };
  TargaLayout noMap = layout(1, 8);
  TargaLayout mapOf8 = layout(1, 8);
  mapOf8.colourMap = true;
  mapOf8.mapEntryBits = 8;
  mapOf8.map = {1, 2};
  TargaLayout mapped16 = layout(1, 16);
  mapped16.colourMap = true;
  mapped16.map = {1, 2, 3};
  TargaLayout interleaved = layout(2, 24);
  interleaved.descriptor = 0x40;
  TargaLayout empty = layout(2, 24);
  empty.width = 0;
  TargaLayout wide = layout(2, 24);
  wide.width = 40000;
  wide.height = 1;
  wide.pixels = Bytes(120000, 0);
  TargaLayout shortRows = layout(2, 24);
  shortRows.pixels = Bytes(11, 0);
  TargaLayout shortRuns = layout(10, 24);
  shortRuns.pixels = {0x82, 1, 2, 3};
  TargaLayout huge = layout(10, 24);
  huge.width = 30000;
  huge.height = 30000;
  huge.pixels = {0xFF, 1, 2, 3};
  struct Case {
    TargaLayout layout;
    const char* reason;
  } cases[] = {{noMap, "a colour-mapped picture without a colour map is not read"},
               {mapOf8, "colour-map entries of 8 bits are not read"},
               {mapped16, "colour-mapped pictures of 16 bits are not read"},
               {layout(3, 24), "grey pictures of 24 bits are not read"},
               {layout(2, 8), "true-colour pictures of 8 bits are not read"},
               {interleaved, "interleaved rows are not read"},
               {empty, "a size of 0 x 2 is not read"},
               {wide, "a size of 40000 x 1 is not read"},
               {shortRows, "the file is shorter than its rows"},
               {shortRuns, "the run-length data ends before the last row"},
               {huge, "the file is shorter than its rows"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ExpectRefused(MakeTarga(c.layout), "resio/LOADTGA", 0);
    EXPECT_EQ(LatestFailurePosition().detail, c.reason);
  }
  // Image types and depths the format lacks are not taken for Targa.
  ExpectRefused(MakeTarga(layout(4, 24)), "resio/LOADIMG", 150);
  ExpectRefused(MakeTarga(layout(2, 12)), "resio/LOADIMG", 150);
}

// Loads the bytes through a pipe: a stream whose length cannot be told.
PictureHandle LoadTargaThroughPipe(const Bytes& file) {
  int ends[2];
  if (::pipe(ends) != 0) return PictureHandle();
  std::thread writer([&file, in = ends[1]] {
    for (std::size_t at = 0; at < file.size();) {
      const ssize_t wrote = ::write(in, file.data() + at, file.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(in);
  });
  FilePtr stream(::fdopen(ends[0], "rb"));
  PictureHandle picture(AllocateBlock<PictureRecord>(1).release());
  if (!LoadTarga(stream.get(), *picture)) picture.reset();
  writer.join();
  return picture;
}

TEST(TargaReader, RowsReadFromTheFileEqualRowsReadFromItsBytesOrAPipe) {
  // A file's rows are read straight into their block, a pipe's stream is
  // read whole first: the same picture or the same refusal either way.
  Bytes pixels;
  for (int i = 0; i < 7 * 3 * 4; ++i) pixels.push_back(static_cast<std::uint8_t>(i * 41 + 3));
  const Bytes bits24 = MakeTarga(7, 4, 24, 0, Bytes(pixels.begin(), pixels.begin() + 7 * 3 * 4));
  const Bytes bits32 = MakeTarga(7, 3, 32, 0x20, pixels);
  Bytes withFooter = bits32;
  withFooter.insert(withFooter.end(), 26, 0x55);
  Bytes cut = bits24;
  cut.pop_back();
  TargaLayout mapped;
  mapped.imageType = 1;
  mapped.width = 7;
  mapped.height = 3;
  mapped.bits = 8;
  mapped.colourMap = true;
  mapped.map = pixels;
  mapped.pixels = Bytes(pixels.begin(), pixels.begin() + 21);
  const Bytes runs = MakeTarga(2, 2, 24, 0x20, {0x83, 1, 2, 3}, 10);
  // Packets of every length, runs and raw, over more than the window a file
  // is read through at a time (64 KiB), so that packets straddle its ends;
  // and the same cut inside a packet.
  auto manyPackets = [](unsigned bits) {
    const unsigned pixelBytes = bits / 8, width = 301, height = 257;
    Bytes packets;
    std::uint32_t state = 7;
    for (unsigned done = 0, k = 0; done < width * height; ++k) {
      state = state * 1103515245u + 12345u;
      const unsigned count = 1 + (state >> 16) % 128;
      const bool run = k % 3 == 0;
      packets.push_back(static_cast<std::uint8_t>((run ? 0x80 : 0) | (count - 1)));
      for (unsigned i = 0; i < (run ? 1 : count) * pixelBytes; ++i)
        packets.push_back(static_cast<std::uint8_t>(state >> (i % 24)));
      done += count;
    }
    return MakeTarga(width, height, bits, 0, packets, 10);
  };
  const Bytes longRuns24 = manyPackets(24);
  const Bytes longRuns32 = manyPackets(32);
  ASSERT_GT(longRuns24.size(), 2 * (std::size_t{64} << 10));
  const Bytes longRunsCut(longRuns24.begin(),
                          longRuns24.begin() + static_cast<std::ptrdiff_t>(longRuns24.size() * 2 / 3));
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {{"24 bits", bits24},
               {"32 bits", bits32},
               {"colour-mapped", MakeTarga(mapped)},
               {"run-length", runs},
               {"run-length, packets across the read window, 24 bits", longRuns24},
               {"run-length, packets across the read window, 32 bits", longRuns32},
               {"run-length, cut inside a packet", longRunsCut},
               {"bytes after the rows", withFooter},
               {"rows cut by one byte", cut},
               {"header only", Bytes(bits24.begin(), bits24.begin() + 18)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureLoad status{};
    PictureHandle fromFile = LoadBytes(c.file, status);
    PictureHandle fromPipe = LoadTargaThroughPipe(c.file);
    PictureHandle owned(AllocateBlock<PictureRecord>(1).release());
    const int loaded = LoadTargaFromMemory(c.file.data(), c.file.size(), *owned);
    ASSERT_EQ(static_cast<bool>(fromFile), loaded == 1);
    ASSERT_EQ(static_cast<bool>(fromPipe), loaded == 1);
    if (!loaded) continue;
    for (const PictureHandle* other : {&fromFile, &fromPipe}) {
      ASSERT_EQ((*other)->width, owned->width);
      ASSERT_EQ((*other)->height, owned->height);
      for (int y = 0; y < owned->height; ++y) EXPECT_EQ(RowFromPixels(**other, y), RowFromPixels(*owned, y));
    }
  }
}

}  // namespace

// A BMP file with `gap` bytes between its colour table and its rows, the
// data offset and file size moved to match.
Bytes WithGapBeforeRows(const BmpLayout& layout, std::uint32_t gap) {
  Bytes file = MakeBmp(layout);
  const std::uint32_t offset = LoadU32LE(file.data() + 10);
  file.insert(file.begin() + offset, gap, 0xEE);
  StoreU32LE(file.data() + 2, static_cast<std::uint32_t>(file.size()));
  StoreU32LE(file.data() + 10, offset + gap);
  return file;
}

TEST(BmpReader, RowsReadFromTheFileEqualRowsReadFromItsBytes) {
  // A file is read in two parts (its front, then its rows straight into
  // their block) or whole; either way, the same picture or the same refusal.
  BmpLayout odd;  // 5 pixels of 24 bits: rows padded with junk
  odd.width = 5;
  odd.height = 3;
  odd.bits = 24;
  for (int i = 0; i < 16 * 3; ++i) odd.data.push_back(static_cast<std::uint8_t>(i * 37));
  BmpLayout four = odd;  // 4 bits, rows of 4 bytes
  four.bits = 4;
  four.data.resize(12);
  BmpLayout core = four;
  core.headerSize = 12;
  BmpLayout shortTable = odd;  // 8 bits with 3 table entries
  shortTable.bits = 8;
  shortTable.tableEntries = 3;
  shortTable.data.resize(24);
  Bytes cutInRows = MakeBmp(odd);
  cutInRows.pop_back();
  Bytes offsetPastEnd = MakeBmp(odd);
  StoreU32LE(offsetPastEnd.data() + 10, static_cast<std::uint32_t>(offsetPastEnd.size() + 1));
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"24 bits", MakeBmp(odd)},
      {"4 bits", MakeBmp(four)},
      {"core header", MakeBmp(core)},
      {"short colour table", MakeBmp(shortTable)},
      {"rows past the front", WithGapBeforeRows(odd, 3000)},
      {"rows far into the file", WithGapBeforeRows(odd, 70000)},
      {"rows cut by one byte", cutInRows},
      {"data offset past the end", offsetPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureLoad status{};
    PictureHandle fromFile = LoadBytes(c.file, status);
    PictureHandle owned(AllocateBlock<PictureRecord>(1).release());
    const int loaded = LoadBmpFromMemory(c.file.data(), c.file.size(), *owned);
    ASSERT_EQ(static_cast<bool>(fromFile), loaded == 1);
    if (!fromFile) continue;
    EXPECT_EQ(fromFile->width, owned->width);
    EXPECT_EQ(fromFile->height, owned->height);
    EXPECT_EQ(fromFile->depth, owned->depth);
    ASSERT_EQ(fromFile->paletteCount, owned->paletteCount);
    for (unsigned i = 0; i < owned->paletteCount; ++i) {
      EXPECT_EQ(fromFile->palette[i].red, owned->palette[i].red);
      EXPECT_EQ(fromFile->palette[i].blue, owned->palette[i].blue);
    }
    for (int y = 0; y < owned->height; ++y) EXPECT_EQ(RowFromPixels(*fromFile, y), RowFromPixels(*owned, y));
  }
}
