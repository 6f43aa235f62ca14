// The PNG reader's own decoding (inflate and unfiltering) held bit for bit
// against libspng's on files written here: every colour type and bit depth,
// every filter type, odd widths, image data split over several chunks. And
// its checks: a chunk with a wrong CRC, or image data with a wrong checksum,
// is refused with its reason, whichever route the picture takes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "exec/failure_notes.h"
#include "resio/png_reader.h"
#include "resio/png_unfilter.h"
#include "resio/reader_kernels.h"
#include "resio/tests/picture_test_support.h"

using namespace picture_test;

namespace {

// The length counts the data alone, while the CRC covers type and data but not the length. A chunk
// is therefore its data plus 12 bytes, which CrcOffset relies on to step through a file; an empty
// IEND is exactly 12 bytes.
void PutChunk(Bytes& file, const char* type, const Bytes& data) {
  PutU32BE(file, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  file.insert(file.end(), body.begin(), body.end());
  PutU32BE(file, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// The format's filters forward, byte by byte as it defines them.
unsigned Predict(int filter, unsigned left, unsigned upper, unsigned upperLeft) {
  switch (filter) {
    case 1: return left;
    case 2: return upper;
    // The sum is taken in unsigned, so it doesn't wrap at 256: 200 and 101 give 150.
    case 3: return (left + upper) / 2;
    case 4: {
      // Signed, because the estimate can fall below 0: left 0, upper 0 and upperLeft 9 give -9.
      const int p = static_cast<int>(left + upper) - static_cast<int>(upperLeft);
      const int a = std::abs(p - static_cast<int>(left)), b = std::abs(p - static_cast<int>(upper)),
                c = std::abs(p - static_cast<int>(upperLeft));
      // On a tie the order is left, upper, upperLeft, and a reader must break it the same way.
      // With left 6, upper 12 and upperLeft 10, p is 8 and the distances are 2, 4 and 2, so left
      // wins and 6 is returned, not 10.
      return a <= b && a <= c ? left : b <= c ? upper : upperLeft;
    }
    default: return 0;
  }
}

// The samples depend only on the size, kind and seed, not on `interlaced` or `dataChunks`. An
// interlaced picture needs at least 8 bits a sample, since MakePng moves its pixels as whole
// bytes, and `dataChunks` must be at least 1 because it's a divisor.
struct PngSpec {
  int width;
  int height;
  int bits;
  int colourType;
  bool interlaced = false;
  std::size_t dataChunks = 1;  // the compressed data split into this many chunks
};

// Grey (0) and palette (3) both have one channel.
int Channels(int colourType) { return colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1; }

// A PNG of random samples (palette indexes below the palette's size), each
// row filtered with the type `y % 5`, with a palette of 2^bits entries for
// palette pictures. Interlaced files hold the same samples in one pass of
// filter type 0 per pass (Adam7), written here too.
Bytes MakePng(const PngSpec& spec, unsigned seed) {
  // The generator is used for the rows only, before the layout is chosen, so one seed gives the
  // same samples plain and interlaced.
  std::mt19937 random(seed);
  // Rows end on a whole byte: 9 pixels of 1 bit take 2 bytes. The unused bits of the last byte are
  // random too.
  const std::size_t rowBytes = (static_cast<std::size_t>(spec.width) * Channels(spec.colourType) * spec.bits + 7) / 8;
  // The distance to the "left" byte in filtering. It's never below 1, even when a byte holds
  // several pixels, and reaches 8 for RGBA at 16 bits.
  const std::size_t pixelBytes = (static_cast<std::size_t>(Channels(spec.colourType)) * spec.bits + 7) / 8;
  std::vector<Bytes> rows(static_cast<std::size_t>(spec.height), Bytes(rowBytes));
  for (Bytes& row : rows) {
    // Runs of repeated bytes between random ones, so that every filter
    // meets both.
    for (std::size_t i = 0; i < rowBytes; ++i)
      row[i] = (random() % 3 == 0 && i >= pixelBytes) ? row[i - pixelBytes] : static_cast<std::uint8_t>(random());
    // Only at 8 bits is a byte one index; at 1, 2 or 4 bits it holds several, and each possible
    // value has a palette entry. Here 250 becomes 50, and repeated bytes stay repeated.
    if (spec.colourType == 3 && spec.bits == 8)
      for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(b % 200);
  }
  Bytes raw;
  if (!spec.interlaced) {
    // The row above the first one counts as zeros.
    Bytes prior(rowBytes, 0);
    for (int y = 0; y < spec.height; ++y) {
      const Bytes& row = rows[static_cast<std::size_t>(y)];
      // Row 0 is unfiltered, so types 1 to 4 first appear on rows that have a real row above them.
      // A picture needs five rows to meet all the types.
      const int filter = y % 5;
      raw.push_back(static_cast<std::uint8_t>(filter));
      for (std::size_t i = 0; i < rowBytes; ++i) {
        const unsigned left = i >= pixelBytes ? row[i - pixelBytes] : 0;
        const unsigned upperLeft = i >= pixelBytes ? prior[i - pixelBytes] : 0;
        // The difference is kept modulo 256: a byte of 5 predicted as 10 is stored as 251, and a
        // reader adding 10 gets 261, which is 5 again. Predictions come from the unfiltered bytes,
        // as those are what a reader has restored by then.
        raw.push_back(static_cast<std::uint8_t>(row[i] - Predict(filter, left, prior[i], upperLeft)));
      }
      prior = row;
    }
  } else {
    // Adam7 passes of whole pixels (8-bit samples and above only).
    const int starts[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    // Both tables hold x first, then y: the second pass takes x = 4, 12, 20 and so on, from rows
    // 0, 8, 16.
    const int steps[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    for (int pass = 0; pass < 7; ++pass) {
      // A pass without pixels must leave no trace in the data. At width 3 the second pass starts
      // at x = 4; without this check its rows would still add their filter bytes and shift all
      // that follows.
      if (starts[pass][0] >= spec.width || starts[pass][1] >= spec.height) continue;
      for (int y = starts[pass][1]; y < spec.height; y += steps[pass][1]) {
        raw.push_back(0);
        for (int x = starts[pass][0]; x < spec.width; x += steps[pass][0])
          raw.insert(raw.end(), rows[static_cast<std::size_t>(y)].begin() + static_cast<long>(x * pixelBytes),
                     rows[static_cast<std::size_t>(y)].begin() + static_cast<long>((x + 1) * pixelBytes));
      }
    }
  }
  // compress2 takes the room available in `packedSize` and leaves the real length there, hence the
  // resize afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6);
  packed.resize(packedSize);

  Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 13 bytes: two sizes of 4, then depth, colour type, compression, filter method and interlacing,
  // where 1 means Adam7.
  Bytes header;
  PutU32BE(header, static_cast<std::uint32_t>(spec.width));
  PutU32BE(header, static_cast<std::uint32_t>(spec.height));
  header.insert(header.end(), {static_cast<std::uint8_t>(spec.bits), static_cast<std::uint8_t>(spec.colourType), 0, 0,
                               static_cast<std::uint8_t>(spec.interlaced)});
  PutChunk(file, "IHDR", header);
  if (spec.colourType == 3) {
    // Green differs in every entry, so a wrong index always shows as a wrong colour. The other
    // channels wrap: entry 40 is 24, 215, 9.
    Bytes palette;
    for (int i = 0; i < (1 << spec.bits); ++i)
      palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                     static_cast<std::uint8_t>(i * 13 + 1)});
    PutChunk(file, "PLTE", palette);
  }
  // An ancillary chunk between header and data, which a reader must step over; the CRC test
  // damages it as well.
  PutChunk(file, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
  // Rounded up, so there are never more than `dataChunks` pieces: 11 bytes in 3 chunks are cut as
  // 4, 4 and 3. The cuts ignore the structure of the compressed stream.
  const std::size_t part = (packed.size() + spec.dataChunks - 1) / spec.dataChunks;
  for (std::size_t at = 0; at < packed.size(); at += part)
    PutChunk(file, "IDAT",
             Bytes(packed.begin() + static_cast<long>(at),
                   packed.begin() + static_cast<long>(std::min(packed.size(), at + part))));
  PutChunk(file, "IEND", {});
  return file;
}

// Owns the buffers a load leaves in the record and frees them even when an ASSERT leaves the test
// early. Pass it by reference: a copy would free the same buffers twice.
struct Loaded {
  int result = 0;
  PictureRecord picture{};
  std::string reason;
  ~Loaded() {
    MemFree(picture.pixels);
    MemFree(picture.palette);
    MemFree(picture.bitmap.planes[0]);
    MemFree(picture.rgb);
  }
};

// Each reason is copied right after its own load, before the next load can replace it.
void LoadBoth(const Bytes& file, Loaded& ours, Loaded& library) {
  ours.result = LoadPngFromMemory(file.data(), file.size(), ours.picture);
  ours.reason = LatestFailurePosition().detail;
  library.result = LoadPngThroughLibrary(file.data(), file.size(), library.picture);
  library.reason = LatestFailurePosition().detail;
}

// Every row the frames are copied from, and every pixel.
void ExpectSamePicture(const PictureRecord& ours, const PictureRecord& library) {
  // A failed ASSERT leaves only this helper, not the calling test. These checks come first because
  // the loops below use our sizes to read both pictures.
  ASSERT_EQ(ours.width, library.width);
  ASSERT_EQ(ours.height, library.height);
  ASSERT_EQ(ours.depth, library.depth);
  ASSERT_EQ(ours.paletteCount, library.paletteCount);
  const std::size_t rowBytes = (static_cast<std::size_t>(ours.width) * static_cast<unsigned>(ours.depth) + 7) / 8;
  long rowDifferences = 0, pixelDifferences = 0;
  for (int y = 0; y < ours.height; ++y) {
    // Both buffers start as zeros, so bytes that neither fetch writes compare equal.
    Bytes a(rowBytes), b(rowBytes);
    ours.fetchRow(a.data(), ours, y);
    library.fetchRow(b.data(), library, y);
    // Counted rather than reported one by one, so a bad picture gives one failure instead of one
    // per row.
    rowDifferences += a != b;
    for (int x = 0; x < ours.width; ++x) {
      ColourEntry p{}, q{};
      const int i = FetchPixel(p, ours, x, y), j = FetchPixel(q, library, x, y);
      pixelDifferences += i != j || p.red != q.red || p.green != q.green || p.blue != q.blue;
    }
  }
  EXPECT_EQ(rowDifferences, 0);
  EXPECT_EQ(pixelDifferences, 0);
  // Only the first three bytes of an entry, its colours, are compared.
  for (unsigned i = 0; i < ours.paletteCount; ++i)
    EXPECT_EQ(std::memcmp(&ours.palette[i], &library.palette[i], 3), 0) << "entry " << i;
}

TEST(PngDecoding, EveryKindAndDepthDecodesAsTheLibraryDoes) {
  // Pairs of colour type and bits, the reverse of the order in PngSpec.
  const int kinds[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  unsigned seed = 1;
  for (const auto& kind : kinds) {
    // Widths on both sides of 8, 16 and 32 leave rows of small samples with full and partly used
    // last bytes.
    for (int width : {1, 2, 3, 5, 7, 8, 9, 16, 17, 31, 33, 64, 101}) {
      for (std::size_t chunks : {std::size_t{1}, std::size_t{3}}) {
        // Eleven rows use each filter type at least twice.
        const PngSpec spec{width, 11, kind[1], kind[0], false, chunks};
        SCOPED_TRACE("colour type " + std::to_string(kind[0]) + ", " + std::to_string(kind[1]) + " bits, width " +
                     std::to_string(width) + ", " + std::to_string(chunks) + " data chunks");
        const Bytes file = MakePng(spec, seed++);
        Loaded ours, library;
        LoadBoth(file, ours, library);
        // The library comes first: if it refuses the file, the file written here is suspect, not
        // our reader.
        ASSERT_EQ(library.result, 1) << library.reason;
        ASSERT_EQ(ours.result, 1) << ours.reason;
        ExpectSamePicture(ours.picture, library.picture);
      }
    }
  }
}

TEST(PngDecoding, InterlacedPicturesGoThroughTheLibrary) {
  // The same samples written row after row and interlaced give the same picture.
  for (const PngSpec& spec : {PngSpec{19, 13, 8, 2}, PngSpec{9, 6, 16, 6}, PngSpec{23, 10, 8, 3}}) {
    PngSpec interlaced = spec;
    interlaced.interlaced = true;
    // The shared seed is what makes the two files comparable pixel by pixel.
    const Bytes plainFile = MakePng(spec, 77), interlacedFile = MakePng(interlaced, 77);
    Loaded plain, viaLibrary, unused, alsoUnused;
    LoadBoth(plainFile, plain, unused);
    LoadBoth(interlacedFile, viaLibrary, alsoUnused);
    ASSERT_EQ(plain.result, 1) << plain.reason;
    ASSERT_EQ(viaLibrary.result, 1) << viaLibrary.reason;
    // Rows of filter type 0 only in the interlaced file: compare pixels.
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x) {
        ColourEntry p{}, q{};
        FetchPixel(p, plain.picture, x, y);
        FetchPixel(q, viaLibrary.picture, x, y);
        ASSERT_EQ(std::memcmp(&p, &q, 3), 0) << x << "," << y;
      }
  }
}

// The offset of the CRC of the chunk of `type` (the `nth` of that type).
std::size_t CrcOffset(const Bytes& file, const char* type, int nth = 0) {
  // Starts behind the 8-byte signature, at the length field of the first chunk.
  std::size_t at = 8;
  while (at + 8 <= file.size()) {
    const std::size_t length =
        std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 | std::size_t{file[at + 2]} << 8 | file[at + 3];
    // `nth` goes down only when the type matches, because && stops before it otherwise. With nth 1
    // the first IDAT lowers it to 0 and the second is returned. The CRC lies behind 4 bytes of
    // length, 4 of type and the data.
    if (std::memcmp(&file[at + 4], type, 4) == 0 && nth-- == 0) return at + 8 + length;
    at += 12 + length;
  }
  ADD_FAILURE() << "no chunk " << type;
  return 0;
}

TEST(PngDecoding, EveryChunkWithAWrongCrcIsRefusedWithItsName) {
  for (bool interlaced : {false, true}) {
    // Two data chunks, so that the case IDAT 1 has a chunk to damage.
    const Bytes file = MakePng(PngSpec{12, 9, 8, 3, interlaced, 2}, 5);
    struct Case {
      const char* type;
      int nth;
    };
    // The data stay intact: only the stored CRC is wrong.
    for (const Case& c :
         {Case{"IHDR", 0}, Case{"PLTE", 0}, Case{"tEXt", 0}, Case{"IDAT", 0}, Case{"IDAT", 1}, Case{"IEND", 0}}) {
      SCOPED_TRACE(std::string(c.type) + (interlaced ? " interlaced" : ""));
      Bytes damaged = file;
      // Flips the lowest bit of the CRC's last byte, so the stored value is certain to be wrong.
      damaged[CrcOffset(damaged, c.type, c.nth) + 3] ^= 0x01;
      Loaded ours, library;
      LoadBoth(damaged, ours, library);
      EXPECT_EQ(ours.result, 0);
      // The IEND case also shows that checking goes on after the last image data.
      EXPECT_EQ(ours.reason, std::string("chunk ") + c.type + " has a wrong CRC");
      EXPECT_EQ(ours.picture.bitmap.planes[0], nullptr);
      EXPECT_EQ(library.result, 0);
    }
  }
}

TEST(PngDecoding, ImageDataWithAWrongChecksumIsRefused) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "row after row");
    Bytes file = MakePng(PngSpec{10, 7, 8, 2, interlaced, 1}, 9);
    // The Adler-32 checksum ends the image data; mend the chunk's CRC after it.
    const std::size_t crcAt = CrcOffset(file, "IDAT");
    // The checksum's last byte is the one just before the CRC. This holds because the spec asks
    // for a single data chunk.
    file[crcAt - 1] ^= 0x10;
    std::size_t start = 8;
    while (std::memcmp(&file[start + 4], "IDAT", 4) != 0)
      start += 12 + (std::size_t{file[start]} << 24 | std::size_t{file[start + 1]} << 16 |
                     std::size_t{file[start + 2]} << 8 | file[start + 3]);
    // From the type to the end of the data: with `start` at the length field, crcAt - start - 4 is
    // the data's length plus 4. With the CRC mended, only the checksum inside the data is left to
    // object to.
    const auto crc = static_cast<std::uint32_t>(crc32(0, &file[start + 4], static_cast<uInt>(crcAt - start - 4)));
    for (int i = 0; i < 4; ++i)
      file[crcAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    Loaded ours, library;
    LoadBoth(file, ours, library);
    EXPECT_EQ(ours.result, 0);
    // Any wording will do here, as long as there is a reason.
    EXPECT_FALSE(ours.reason.empty());
    EXPECT_EQ(library.result, 0);
  }
}

TEST(PngDecoding, RefusalsSayWhatIsWrong) {
  const Bytes file = MakePng(PngSpec{12, 9, 8, 2}, 3);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  Bytes unknownCritical = file;
  // Signature, chunk overhead and header data make 33, the offset right behind IHDR.
  const std::size_t afterHeader = 8 + 12 + 13;
  // The capital first letter marks the chunk as critical, so a reader that doesn't know it may not
  // skip it. Its CRC is right, which leaves the type as the only ground for refusal.
  Bytes critical = {0, 0, 0, 0, 'X', 'Y', 'Z', 'W'};
  PutU32BE(critical, static_cast<std::uint32_t>(crc32(0, critical.data() + 4, 4)));
  unknownCritical.insert(unknownCritical.begin() + static_cast<long>(afterHeader), critical.begin(), critical.end());
  // The last 30 bytes are the 12 of IEND, the 4 of the IDAT CRC and 14 of compressed data, so the
  // first case ends within the data.
  const Case cases[] = {
      {"cut inside the data", Bytes(file.begin(), file.end() - 30), "the file ends inside chunk IDAT"},
      {"an unknown critical chunk", unknownCritical, "an unknown critical chunk XYZW"},
      {"only the signature", Bytes(file.begin(), file.begin() + 8), "the file ends inside a chunk header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded ours, library;
    LoadBoth(c.bytes, ours, library);
    EXPECT_EQ(ours.result, 0);
    EXPECT_EQ(ours.reason, c.reason);
  }
}

// ---- The unfiltering forms against the plain ones ----

TEST(PngUnfilters, EveryFormUndoesAsThePlainOne) {
  const std::vector<ReaderKernels>& levels = RunnableReaderKernels();
  // Every level is measured against the first, so that one must be the plain form.
  ASSERT_STREQ(levels.front().name, "plain");
  const PngUnfilters& plain = levels.front().pngUnfilters;
  std::mt19937 random(7);
  // Random bytes on both sides of the row. Whole buffers are compared, so a write outside the
  // row's length shows as a difference.
  constexpr std::size_t kGuard = 16;
  for (const ReaderKernels& level : levels) {
    const PngUnfilters& form = level.pngUnfilters;
    // Takes in 5 and 7 as well, which no PNG kind has.
    for (std::size_t pixelBytes = 1; pixelBytes <= 8; ++pixelBytes) {
      // Counts just below, at and above 4, 8, 16 and 64, so that forms working in blocks also meet
      // leftovers.
      for (std::size_t pixels : {1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 33, 64, 65}) {
        const std::size_t length = pixels * pixelBytes;
        // Type 0 leaves the row as it is, so there is nothing to compare.
        for (std::uint8_t filter = 1; filter <= 4; ++filter) {
          SCOPED_TRACE(std::string(level.name) + ": filter " + std::to_string(filter) + ", pixel bytes " +
                       std::to_string(pixelBytes) + ", " + std::to_string(pixels) + " pixels");
          Bytes prior(length), row(length + 2 * kGuard);
          for (auto& b : prior) b = static_cast<std::uint8_t>(random());
          for (auto& b : row) b = static_cast<std::uint8_t>(random());
          Bytes expected = row;
          ASSERT_TRUE(UnfilterPngRow(plain, filter, expected.data() + kGuard, prior.data(), length, pixelBytes));
          ASSERT_TRUE(UnfilterPngRow(form, filter, row.data() + kGuard, prior.data(), length, pixelBytes));
          EXPECT_EQ(row, expected);
        }
      }
    }
  }
  Bytes row(4), prior(4);
  // Filter types end at 4; a higher one must be reported, not ignored.
  EXPECT_FALSE(UnfilterPngRow(plain, 5, row.data(), prior.data(), 4, 1));
}

TEST(PngUnfilters, EveryLevelSwapsRedAndBlueAsThePlainForm) {
  const std::vector<ReaderKernels>& levels = RunnableReaderKernels();
  std::mt19937 random(11);
  constexpr std::size_t kGuard = 16;
  for (const ReaderKernels& level : levels) {
    // Width 0 is included: nothing may be written then.
    for (std::size_t width = 0; width <= 40; ++width) {
      SCOPED_TRACE(std::string(level.name) + ", " + std::to_string(width) + " pixels");
      // The source has 16 spare bytes after its pixels, so reading a little ahead stays inside the
      // buffer. Writing outside the target's pixels would change the 0xA5 bytes around them.
      Bytes stored(3 * width + kGuard), row(3 * width + 2 * kGuard, 0xA5);
      for (auto& b : stored) b = static_cast<std::uint8_t>(random());
      Bytes expected = row;
      // Pixel 1 goes to bytes 19 to 21 of the target, taken from source bytes 5, 4 and 3.
      for (std::size_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) expected[kGuard + 3 * x + c] = stored[3 * x + 2 - c];
      level.swapRedAndBlue(row.data() + kGuard, stored.data(), width);
      EXPECT_EQ(row, expected);
    }
  }
}

}  // namespace
