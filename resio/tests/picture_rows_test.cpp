// The row fetch against the pixel fetch on random pictures of every reader,
// depth and layout, over odd and even widths, with random bytes in the row
// padding and in the bits past the last pixel.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "resio/bmp_reader.h"
#include "resio/ilbm_reader.h"
#include "resio/pcx_reader.h"
#include "resio/picture_rows.h"
#include "resio/reader_kernels.h"
#include "resio/tests/picture_fixtures.h"
#include "resio/tga_reader.h"

using namespace picture_test;

namespace {

using Random = std::mt19937;

// Takes one draw of the generator for each byte and keeps its low eight bits. std::mt19937 gives
// the same sequence everywhere, so a fixed seed repeats the same files, and one more draw anywhere
// changes all that follows it.
Bytes RandomBytes(Random& random, std::size_t count) {
  Bytes b(count);
  for (auto& v : b) v = static_cast<std::uint8_t>(random());
  return b;
}

// Passing masks is what switches the file to compression 3, bit fields. topFirst stores the height
// negated, the BMP way of saying that the top row comes first.
Bytes RandomBmp(Random& random, int width, int height, unsigned bits, std::uint32_t headerSize = 40,
                std::vector<std::uint32_t> masks = {}, bool topFirst = false) {
  BmpLayout s;
  s.headerSize = headerSize;
  s.width = width;
  s.height = topFirst ? -height : height;
  s.bits = static_cast<std::uint16_t>(bits);
  s.masks = masks;
  if (!masks.empty()) s.compression = 3;
  // Rows are rounded up to whole 4-byte units and filled completely, so padding is random too: 9
  // pixels of 24 bits make 216 bits, hence 7 units or 28 bytes, of which 27 hold pixels. The size
  // uses the positive height, since the negated one in s.height would wrap to a huge count.
  s.data = RandomBytes(random, ((std::size_t{bits} * width + 31) / 32) * 4 * height);
  return MakeBmp(s);
}

// Random runs, literal stretches, moves and line ends, ended by the end code
// (4-bit pictures: the same commands, in pixels).
Bytes RandomBmpRle(Random& random, int width, int height, unsigned bits) {
  BmpLayout s;
  s.width = width;
  s.height = height;
  s.bits = static_cast<std::uint16_t>(bits);
  s.compression = bits == 8 ? 1 : 2;
  for (int row = 0; row < height; ++row) {
    // The last command of a row may pass its right edge: with one pixel left, a run of 9 goes 8
    // pixels too far. The loaders have to accept such files, as the test asserts that they load.
    for (int x = 0; x < width;) {
      // Of eight values, four give a run, three a literal stretch and one a move.
      const unsigned kind = random() % 8;
      if (kind < 4) {
        const unsigned count = 1 + random() % 9;
        s.data.insert(s.data.end(), {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(random())});
        x += static_cast<int>(count);
      } else if (kind < 7) {
        // Literal stretches start at 3 because after a zero byte the values 0, 1 and 2 are the
        // codes for line end, picture end and move.
        const unsigned count = 3 + random() % 6;
        s.data.insert(s.data.end(), {0, static_cast<std::uint8_t>(count)});
        // Literals of 4-bit pictures pack two pixels to a byte, and the stretch is then padded to
        // an even number of bytes: 5 pixels take 3 bytes, stored as 4. The filler byte and a spare
        // half byte are random like the rest.
        const unsigned bytes = bits == 8 ? count : (count + 1) / 2;
        Bytes literal = RandomBytes(random, bytes + (bytes & 1));
        s.data.insert(s.data.end(), literal.begin(), literal.end());
        x += static_cast<int>(count);
      } else {
        // Moves 0 to 3 pixels right and no rows, while x below always counts 2. The real column
        // can therefore drift from x, so some rows end short and others run over.
        s.data.insert(s.data.end(), {0, 2, static_cast<std::uint8_t>(random() % 4), 0});
        x += 2;
      }
    }
    s.data.insert(s.data.end(), {0, 0});
  }
  s.data.insert(s.data.end(), {0, 1});
  return MakeBmp(s);
}

// A camg of zero means no such chunk is asked for, so a chunk holding zero can't be made here.
Bytes RandomIlbm(Random& random, int width, int height, unsigned planes, int cmapEntries, std::uint32_t camg = 0,
                 unsigned masking = 0) {
  IlbmLayout s;
  s.width = static_cast<unsigned>(width);
  s.height = static_cast<unsigned>(height);
  s.planes = planes;
  s.masking = masking;
  s.cmapEntries = cmapEntries;
  s.camg = camg != 0;
  s.camgValue = camg;
  // Masking of 1 adds one more plane to each row, after the colour planes: 4 planes with a mask
  // need 5 plane rows for each picture row.
  s.body = RandomBytes(random, IlbmRowBytes(s.width) * s.height * (planes + (masking == 1)));
  return MakeIlbm(s);
}

// Every stored byte as a run of one, so that any value can be stored.
Bytes RandomPcx(Random& random, int width, int height, unsigned bits, unsigned planes) {
  PcxLayout s;
  s.bits = bits;
  s.planes = planes;
  s.xmax = static_cast<unsigned>(width - 1);
  s.ymax = static_cast<unsigned>(height - 1);
  // Bytes of one plane's line that hold pixels. A width of 9 needs 9 bytes at 8 bits, 3 at 2 bits
  // and 2 at 1 bit.
  const unsigned used = bits == 8 ? width : bits == 2 ? (width + 3) / 4 : (width + 7) / 8;
  // Up to two spare bytes end each plane's line, so a reader that works out the line length from
  // the width instead of taking the stated one lands on wrong bytes.
  s.bytesPerLine = used + random() % 3;
  s.palette256 = bits == 8;
  // 0xC1 is a run marker with a count of one. Without it, a value of 0xC0 or more would itself be
  // read as a marker.
  for (std::size_t i = 0; i < std::size_t{s.bytesPerLine} * planes * height; ++i)
    s.data.insert(s.data.end(), {0xC1, static_cast<std::uint8_t>(random())});
  return MakePcx(s);
}

// Any origin; colour-mapped pictures with a map from a random first index;
// run-length pictures as random packets.
Bytes RandomTarga(Random& random, int width, int height, unsigned bits, std::uint8_t imageType = 2) {
  TargaLayout s;
  s.imageType = imageType;
  s.width = static_cast<unsigned>(width);
  s.height = static_cast<unsigned>(height);
  s.bits = bits;
  // Yields 0, 0x10, 0x20 or 0x30, the two origin bits of the descriptor in every combination. The
  // low four bits, which count attribute bits, stay zero.
  s.descriptor = static_cast<std::uint8_t>(random() % 4 * 0x10);
  // Rounds up to whole bytes, so 15-bit pixels take two.
  const std::size_t pixelBytes = (bits + 7) / 8;
  if (imageType == 1) {
    s.colourMap = true;
    // The map starts at index 0 to 15 and has 0 to 249 entries of three bytes, while pixels are
    // any byte. Many pixels thus point below or past the map, which may even be empty.
    s.mapFirst = random() % 16;
    s.map = RandomBytes(random, 3 * (random() % 250));
  }
  // Image types below 9 are stored plain; the others go on to the packets below.
  if (imageType < 9) {
    s.pixels = RandomBytes(random, pixelBytes * width * height);
    return MakeTarga(s);
  }
  // Packets are cut from the pixel count of the whole picture, not of a row, so they may cross row
  // ends. The minimum keeps the last one from passing the picture's end.
  for (std::size_t left = static_cast<std::size_t>(width) * height; left > 0;) {
    const std::size_t count = std::min<std::size_t>(left, 1 + random() % 128);
    const bool run = random() % 2;
    // The top bit marks a run and the low seven bits hold the count less one, so 128 pixels are
    // written as 127. A run is followed by one pixel, a raw packet by all of its pixels.
    s.pixels.push_back(static_cast<std::uint8_t>((run ? 0x80 : 0) | (count - 1)));
    const Bytes packet = RandomBytes(random, pixelBytes * (run ? 1 : count));
    s.pixels.insert(s.pixels.end(), packet.begin(), packet.end());
    left -= count;
  }
  return MakeTarga(s);
}

// Gives the Targa loader the exact three-parameter form of Loader, so the case table can hold it
// as a plain function pointer beside the others.
int LoadTargaBytes(const std::uint8_t* data, std::size_t size, PictureRecord& picture) {
  return LoadTargaFromMemory(data, size, picture);
}

using Loader = int (*)(const std::uint8_t*, std::size_t, PictureRecord&);

struct RowCase {
  const char* name;
  Loader load;
  // A std::function, because many of the makers capture a depth, a plane count or masks, which a
  // plain function pointer can't carry. The arguments are the generator, the width and the height.
  std::function<Bytes(Random&, int, int)> make;
  int depth;     // as the loaded picture states it
  bool ownRows;  // the reader gives its own row fetch (else pixel by pixel)
};

// The table is built once, on the first call. Its lambdas run long after the loops that made them
// have ended, so they must capture by value.
const std::vector<RowCase>& RowCases() {
  static const std::vector<RowCase> cases = [] {
    std::vector<RowCase> c;
    // Everything above 8 bits is expected to load with a depth of 24, whatever the file stores.
    for (unsigned bits : {1u, 4u, 8u, 16u, 24u, 32u}) {
      c.push_back({"BMP", LoadBmpFromMemory, [bits](Random& r, int w, int h) { return RandomBmp(r, w, h, bits); },
                   bits > 8 ? 24 : static_cast<int>(bits), true});
    }
    c.push_back({"BMP core header", LoadBmpFromMemory,
                 [](Random& r, int w, int h) { return RandomBmp(r, w, h, 8, 12); }, 8, true});
    c.push_back({"BMP OS/2 2.x header of 16 bytes", LoadBmpFromMemory,
                 [](Random& r, int w, int h) { return RandomBmp(r, w, h, 4, 16); }, 4, true});
    c.push_back({"BMP top row first", LoadBmpFromMemory,
                 [](Random& r, int w, int h) { return RandomBmp(r, w, h, 8, 40, {}, true); }, 8, true});
    c.push_back({"BMP 32 bits top row first", LoadBmpFromMemory,
                 [](Random& r, int w, int h) { return RandomBmp(r, w, h, 32, 124, {}, true); }, 24, true});
    // Bit fields of 5-6-5, of 4 and 10 bits, out of order, one missing.
    const std::vector<std::vector<std::uint32_t>> fields16 = {
        {0xF800, 0x07E0, 0x001F}, {0x0F00, 0x00F0, 0x000F}, {0x001F, 0x03E0, 0x7C00}, {0xFF00, 0, 0x00FF}};
    for (const auto& masks : fields16) {
      c.push_back({"BMP 16-bit fields", LoadBmpFromMemory,
                   [masks](Random& r, int w, int h) { return RandomBmp(r, w, h, 16, 40, masks); }, 24, true});
    }
    const std::vector<std::vector<std::uint32_t>> fields32 = {{0xFF0000, 0xFF00, 0xFF},
                                                              {0x3FF00000, 0x000FFC00, 0x000003FF},
                                                              {0xFF000000, 0xFF0000, 0xFF00},
                                                              {0x7, 0x38, 0x1C0}};
    // These fields are 8 bits wide, 10 bits and so wider than an output byte, 8 bits above an
    // unused low byte, and 3 bits in the lowest nine.
    for (const auto& masks : fields32) {
      c.push_back({"BMP 32-bit fields", LoadBmpFromMemory,
                   [masks](Random& r, int w, int h) { return RandomBmp(r, w, h, 32, 56, masks); }, 24, true});
    }
    c.push_back({"BMP run-length", LoadBmpFromMemory, [](Random& r, int w, int h) { return RandomBmpRle(r, w, h, 8); },
                 8, true});
    c.push_back({"BMP 4-bit run-length", LoadBmpFromMemory,
                 [](Random& r, int w, int h) { return RandomBmpRle(r, w, h, 4); }, 4, true});
    // Each depth gets a full palette, from 2 entries for one plane to 256 for eight.
    for (unsigned planes = 1; planes <= 8; ++planes) {
      c.push_back({"ILBM indexed", LoadIlbmFromMemory,
                   [planes](Random& r, int w, int h) { return RandomIlbm(r, w, h, planes, 1 << planes); },
                   static_cast<int>(planes), true});
    }
    // The mask is a fifth plane in the body but doesn't count towards the depth.
    c.push_back({"ILBM indexed with mask", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 4, 16, 0, 1); }, 4, true});
    // Five planes give indexes up to 31 with only 7 palette entries, so most indexes have no
    // stored colour.
    c.push_back({"ILBM short palette", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 5, 7); }, 5, true});
    c.push_back({"ILBM half-brite", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 6, 32, 0x80); }, 6, true});
    // In hold-and-modify pictures two of the planes choose between a palette colour and a change
    // to the pixel on the left. That leaves four bits of index, hence 16 entries here and 64 for
    // eight planes. A row fetch has to carry the colour along the row.
    c.push_back({"ILBM HAM6", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 6, 16, 0x800); }, 24, true});
    c.push_back({"ILBM HAM8", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 8, 64, 0x800); }, 24, true});
    for (unsigned planes : {12u, 24u, 32u}) {
      c.push_back({"ILBM RGB planes", LoadIlbmFromMemory,
                   [planes](Random& r, int w, int h) { return RandomIlbm(r, w, h, planes, -1); },
                   static_cast<int>(planes), true});
    }
    // Fetched pixel by pixel: RGB planes of an index depth, and indexes
    // deeper than a byte.
    c.push_back({"ILBM RGB of 8 planes", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 8, -1); }, 8, false});
    c.push_back({"ILBM indexed 12 planes", LoadIlbmFromMemory,
                 [](Random& r, int w, int h) { return RandomIlbm(r, w, h, 12, 256); }, 12, false});
    c.push_back(
        {"PCX 1 bit", LoadPcxFromMemory, [](Random& r, int w, int h) { return RandomPcx(r, w, h, 1, 1); }, 1, true});
    c.push_back(
        {"PCX 2 bits", LoadPcxFromMemory, [](Random& r, int w, int h) { return RandomPcx(r, w, h, 2, 1); }, 2, true});
    c.push_back({"PCX four planes", LoadPcxFromMemory, [](Random& r, int w, int h) { return RandomPcx(r, w, h, 1, 4); },
                 4, true});
    c.push_back(
        {"PCX 8 bits", LoadPcxFromMemory, [](Random& r, int w, int h) { return RandomPcx(r, w, h, 8, 1); }, 8, true});
    for (unsigned planes : {3u, 4u}) {
      c.push_back({"PCX true colour", LoadPcxFromMemory,
                   [planes](Random& r, int w, int h) { return RandomPcx(r, w, h, 8, planes); }, 24, true});
    }
    for (unsigned bits : {15u, 16u, 24u, 32u}) {
      c.push_back(
          {"Targa", LoadTargaBytes, [bits](Random& r, int w, int h) { return RandomTarga(r, w, h, bits); }, 24, true});
    }
    c.push_back({"Targa colour-mapped", LoadTargaBytes,
                 [](Random& r, int w, int h) { return RandomTarga(r, w, h, 8, 1); }, 8, true});
    c.push_back(
        {"Targa grey", LoadTargaBytes, [](Random& r, int w, int h) { return RandomTarga(r, w, h, 8, 3); }, 8, true});
    // Each pixel takes two bytes in the file, yet the picture loads with a depth of 8.
    c.push_back({"Targa grey and alpha", LoadTargaBytes,
                 [](Random& r, int w, int h) { return RandomTarga(r, w, h, 16, 3); }, 8, true});
    c.push_back({"Targa run-length", LoadTargaBytes,
                 [](Random& r, int w, int h) { return RandomTarga(r, w, h, 24, 10); }, 24, true});
    return c;
  }();
  return cases;
}

TEST(PictureRows, EveryRowFetchGivesThePixelFetchsPixels) {
  Random random(1313);
  // Widths on both sides of 8, 16, 32 and 64, where rows fill whole bytes or vector steps, and
  // some between.
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 32, 33, 63, 64, 65, 100, 127};
  for (const RowCase& c : RowCases()) {
    for (int width : widths) {
      const int height = 1 + static_cast<int>(random() % 4);
      SCOPED_TRACE(std::string(c.name) + ", depth " + std::to_string(c.depth) + ", " + std::to_string(width) + "x" +
                   std::to_string(height));
      const Bytes file = c.make(random, width, height);
      PictureHandle picture(AllocateBlock<PictureRecord>(1).release());
      ASSERT_TRUE(picture);
      ASSERT_EQ(c.load(file.data(), file.size(), *picture), 1);
      EXPECT_EQ(picture->depth, c.depth);
      // Keeps the comparison below meaningful: if a reader lost its own row fetch, rows made pixel
      // by pixel would match trivially.
      EXPECT_EQ(picture->fetchRow != nullptr, c.ownRows);
      EXPECT_EQ(CountRowsUnlikeTheirPixels(*picture), 0);
    }
  }
}

// Pixel x of `count` plane rows, bit by bit.
unsigned PlaneBitsOf(const std::vector<Bytes>& planes, int count, int x) {
  unsigned value = 0;
  // The leftmost pixel is the top bit of its byte, and plane p supplies bit p of the value. Pixel
  // 10 is read from byte 1 after a shift by 5.
  for (int p = 0; p < count; ++p) value |= ((planes[p][x / 8] >> (7 - x % 8)) & 1u) << p;
  return value;
}

// The pointers borrow from the planes and hold only while those vectors are neither resized nor
// destroyed.
std::vector<const std::uint8_t*> RowPointers(const std::vector<Bytes>& planes) {
  std::vector<const std::uint8_t*> rows;
  for (const Bytes& plane : planes) rows.push_back(plane.data());
  return rows;
}

// The transposes against the planes' bits read one by one, at widths
// around their 8-pixel columns, with a guard byte past every row.
TEST(PlaneTransposes, GiveThePlanesBits) {
  Random random(4242);
  const int widths[] = {1,  7,   8,   9,   15,  16,  17,  31,  32,  33,  63,  64,
                        65, 100, 127, 128, 129, 191, 192, 200, 511, 512, 513, 1000};
  constexpr std::uint8_t kGuard = 0xA5;
  for (int width : widths) {
    const std::size_t planeBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (int count = 1; count <= 8; ++count) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(count) + " planes");
      // Room for three channels of up to eight planes. The index rows use just the first `count`
      // of them.
      std::vector<Bytes> planes(24);
      for (Bytes& plane : planes) plane = RandomBytes(random, planeBytes);
      const std::vector<const std::uint8_t*> rows = RowPointers(planes);
      for (int bits : {1, 4, 8}) {
        const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
        Bytes row(rowBytes + 1, kGuard);
        PlanesToIndexRow(row.data(), rows.data(), count, width, bits);
        // Starting from zeros also demands that the bits past the last pixel come out clear: 9
        // pixels at 4 bits take 5 bytes, and the low half of the last must be zero.
        Bytes expected(rowBytes + 1, 0);
        expected[rowBytes] = kGuard;
        for (int x = 0; x < width; ++x) {
          const unsigned value = PlaneBitsOf(planes, count, x);
          if (bits == 8) expected[x] = static_cast<std::uint8_t>(value);
          // At 4 bits the planes above the fourth are dropped and even pixels go into the high
          // half.
          if (bits == 4) expected[x / 2] |= static_cast<std::uint8_t>((value & 15) << (x % 2 ? 0 : 4));
          // At 1 bit nothing is dropped: a pixel is set when any of its planes has a bit there.
          if (bits == 1 && value) expected[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        EXPECT_EQ(row, expected) << bits << " bits";
      }
      // Red, green and blue planes, each value in the top bits of its byte.
      Bytes bgr(3 * static_cast<std::size_t>(width) + 1, kGuard);
      PlanesToBgrRow(bgr.data(), rows.data(), rows.data() + 8, rows.data() + 16, count, width);
      Bytes expected(bgr.size(), kGuard);
      // Copies that begin at each channel's first plane, since PlaneBitsOf counts from plane 0.
      // Red needs none.
      std::vector<Bytes> green(planes.begin() + 8, planes.end()), blue(planes.begin() + 16, planes.end());
      for (int x = 0; x < width; ++x) {
        // With 3 planes a value of 5 becomes 5 << 5, or 160; the low bits stay zero. Blue is
        // stored first and red last.
        expected[3 * x] = static_cast<std::uint8_t>(PlaneBitsOf(blue, count, x) << (8 - count));
        expected[3 * x + 1] = static_cast<std::uint8_t>(PlaneBitsOf(green, count, x) << (8 - count));
        expected[3 * x + 2] = static_cast<std::uint8_t>(PlaneBitsOf(planes, count, x) << (8 - count));
      }
      EXPECT_EQ(bgr, expected) << "BGR";
      // And back: colours into each channel's planes, the bits past the
      // width clear.
      std::vector<std::uint32_t> colours(static_cast<std::size_t>(width));
      for (auto& colour : colours) colour = static_cast<std::uint32_t>(random());
      std::vector<Bytes> made(24, Bytes(planeBytes + 1, kGuard));
      std::vector<std::uint8_t*> madeRows;
      for (Bytes& plane : made) madeRows.push_back(plane.data());
      for (const ReaderKernels& level : RunnableReaderKernels()) {
        SCOPED_TRACE(level.name);
        // Refilled in place, which keeps the pointers in madeRows valid and stops one level's
        // output from passing as the next one's.
        for (Bytes& plane : made) std::fill(plane.begin(), plane.end(), kGuard);
        level.coloursToPlanes(colours.data(), width, madeRows.data(), count);
        for (int p = 0; p < 24; ++p) {
          Bytes plane(planeBytes + 1, kGuard);
          // Planes from 3 * count on must stay untouched, so there the guard value is expected
          // throughout.
          if (p < 3 * count) {
            std::fill(plane.begin(), plane.end() - 1, 0);
            // Here the channels' planes follow each other directly, not at steps of 8, and take
            // the low bits of each colour byte. With 3 planes a channel, plane 4 is bit 1 of the
            // second byte, a shift of 9.
            const int shift = 8 * (p / count) + p % count;
            for (int x = 0; x < width; ++x) {
              if ((colours[x] >> shift) & 1) plane[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
          }
          EXPECT_EQ(made[p], plane) << "plane " << p;
        }
      }
    }
  }
}

// Every level's planes into BGR against the plain form, at every width up
// to 200 (several of the widest vector steps, 32 pixels, and every rest
// after them) and every count of planes a channel, with a guard byte past
// the row.
TEST(PlaneTransposes, EveryLevelsBgrRowsMatchThePlainOnes) {
  Random random(2525);
  constexpr std::uint8_t kGuard = 0x5A;
  // Width 0 is included: the row is then the guard byte alone, and nothing may be written.
  for (int width = 0; width <= 200; ++width) {
    const std::size_t planeBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<Bytes> planes(24);
    for (Bytes& plane : planes) plane = RandomBytes(random, planeBytes);
    const std::vector<const std::uint8_t*> rows = RowPointers(planes);
    for (int count = 1; count <= 8; ++count) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(count) + " planes");
      Bytes expected(3 * static_cast<std::size_t>(width) + 1, kGuard);
      // The reference is the function that the test above checks against single bits at chosen
      // widths.
      PlanesToBgrRow(expected.data(), rows.data(), rows.data() + 8, rows.data() + 16, count, width);
      for (const ReaderKernels& level : RunnableReaderKernels()) {
        Bytes bgr(expected.size(), kGuard);
        level.planesToBgr(bgr.data(), rows.data(), rows.data() + 8, rows.data() + 16, count, width);
        EXPECT_EQ(bgr, expected) << level.name;
      }
    }
  }
}

TEST(PictureRows, RowsOutsideThePictureAndRecordsWithoutAFetchGiveZeros) {
  PictureLoad status{};
  Random random(7);
  PictureHandle picture = LoadBytes(RandomBmp(random, 9, 2, 24), status);
  ASSERT_TRUE(picture);
  // 9 pixels of 3 bytes, without the padding that makes the file's rows 28 bytes.
  ASSERT_EQ(RowLayoutBytes(*picture), 27u);
  // The nearest rows outside the two that exist. The fetch must return 0 and still overwrite the
  // whole buffer with zeros, so callers never see stale bytes.
  for (int y : {-1, 2}) {
    Bytes row(27, 0xA5);
    EXPECT_EQ(FetchRow(row.data(), *picture, y), 0);
    EXPECT_EQ(row, Bytes(27, 0));
  }
  // Value-initialised, so it has a size and a depth but no fetch function of either kind.
  PictureRecord empty{};
  empty.width = 5;
  empty.height = 1;
  empty.depth = 4;
  // 5 pixels of 4 bits are 20 bits, which round up to 3 bytes.
  Bytes row(3, 0xA5);
  EXPECT_EQ(FetchRow(row.data(), empty, 0), 0);
  EXPECT_EQ(row, Bytes(3, 0));
}

}  // namespace
