/*
 * Checks bitmap layout, chunk writing, key frame reading, delta replay and whole-file loading by
 * comparing exact bytes and result codes. The writing tests build a bitmap with Frame, run a
 * writer over a temporary file and take the chunk apart with ChunkPayload. The reading tests go
 * the other way: KeyImage, Records and DeltaFile assemble input by hand, so the readers are not
 * tested against the program's own writers. Loading yields a key frame and a stream, and
 * ApplyDeltaFrame then changes that key frame in place, one frame per call, moving the stream's
 * position forward.
 */
#include "resio/delta_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "resio/checked_write.h"
#include "tests/file_bytes.h"
#include "tests/image_tools.h"
#include "tests/requirements.h"
#include "tests/temp_folder.h"

namespace {

// Rows end on 32-bit boundaries. 33 pixels of 1 bit need two words, so 8 bytes; 3 pixels of 24
// bits are 72 bits, so three words or 12 bytes; a width of zero gives no bytes at all.
TEST(DibLayout, StrideIsRowBitsRoundedToWholeWords) {
  struct Case {
    std::uint64_t width;
    unsigned depth;
    std::uint64_t stride;
  } cases[] = {{10, 4, 8}, {3, 24, 12}, {1, 1, 4}, {33, 1, 8}, {320, 8, 320}, {321, 8, 324}, {0, 8, 0}};
  for (const Case& c : cases) EXPECT_EQ(DibStride(c.width, c.depth), c.stride) << c.width << "x" << c.depth;
}

// One block holds the 40-byte info header, the colour table at 4 bytes an entry and the rows, in
// that order. For 10 x 3 at 4 bits that is 40 + 16 * 4 + 3 * 8 = 128 bytes, with the pixels
// starting at 104.
TEST(DibLayout, AllocationLaysOutHeaderColoursAndPixels) {
  Dib dib;
  ASSERT_TRUE(AllocateDib(dib, 10, 3, 4));
  EXPECT_EQ(dib.stride, 8u);
  EXPECT_EQ(dib.imageSize, 24u);
  EXPECT_EQ(dib.bmp, dib.bmi.get() + 40 + 64);
  EXPECT_EQ(dib.blockSize, 40u + 64 + 24);
  EXPECT_EQ(GetU32(Bytes(dib.bmi.get(), dib.bmi.get() + 40), 0), 40u);
  EXPECT_EQ(DibWidth(dib), 10);
  EXPECT_EQ(DibHeight(dib), 3);
  EXPECT_EQ(DibDepth(dib), 4u);
  ASSERT_TRUE(AllocateDib(dib, 3, 2, 24));
  EXPECT_EQ(dib.bmp, dib.bmi.get() + 40);  // no colour table
  for (unsigned depth : {0u, 2u, 16u, 32u}) EXPECT_FALSE(AllocateDib(dib, 4, 4, depth)) << depth;
  EXPECT_FALSE(AllocateDib(dib, -1, 4, 8));
  EXPECT_FALSE(AllocateDib(dib, 4, -1, 8));
  // The byte count here is about 1.38e19, which fits an unsigned 64-bit product but not a signed
  // one, so the refusal has to come from a size limit and not from noticing a wrapped result.
  EXPECT_FALSE(AllocateDib(dib, 0x7fffffff, 0x7fffffff, 24));
  // The same Dib held a valid 24-bit block before the refusals, so this also shows that a failed
  // allocation leaves no earlier block behind.
  EXPECT_FALSE(dib.bmi);
}

// A frame with recognisable colours and pixels.
Dib Frame(std::int32_t width, std::int32_t height, unsigned depth) {
  Dib dib;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so work only
  // in functions returning void.
  EXPECT_TRUE(AllocateDib(dib, width, height, depth));
  for (unsigned i = 0; i < 4 * DibColourCount(depth); ++i)
    DibColourTable(dib)[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Fills whole rows, their padding included, so comparisons of the complete pixel array also
  // cover the padding bytes.
  for (std::size_t i = 0; i < dib.imageSize; ++i) dib.bmp[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return dib;
}

// The payload of the first chunk of a file written by `write`.
template <typename Write>
Bytes ChunkPayload(Write write, std::string& id, std::uint32_t& size) {
  // The file is read back to its end, so `write` must produce a single chunk, and the bytes
  // returned include a pad byte if one was written. `size` is the length the chunk header
  // declares, handed back separately for the caller to compare.
  FilePtr file(std::tmpfile());
  EXPECT_EQ(write(file.get()), ChunkWrite::Ok);
  const Bytes b = FileBytes(file.get());
  id.assign(b.begin(), b.begin() + 4);
  size = GetU32(b, 4);
  return Bytes(b.begin() + 8, b.end());
}

TEST(DeltaChunks, VersionHeaderAndPaletteLayouts) {
  // A width of 700 does not fit in one byte, so the header check below also proves the byte order
  // of the 16-bit fields.
  const Dib first = Frame(700, 3, 4);
  std::string id;
  std::uint32_t size = 0;
  Bytes p = ChunkPayload([](std::FILE* f) { return WriteVersionChunk(f); }, id, size);
  EXPECT_EQ(id, "RVRS");
  EXPECT_EQ(p, (Bytes{'W', 'I', 'N', 'D', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

  p = ChunkPayload([&](std::FILE* f) { return WriteHeaderChunk(f, 2, first); }, id, size);
  EXPECT_EQ(id, "RHDR");
  ASSERT_EQ(size, 96u);
  Bytes expected;
  PutText(expected, "DBMP");
  PutU32(expected, 2);
  PutU16(expected, 700);
  PutU16(expected, 3);
  PutU16(expected, 1);
  PutU16(expected, 8);  // whatever the depth
  // The named fields take up the first 16 bytes; the other 80 must be zero.
  expected.resize(96);
  EXPECT_EQ(p, expected);

  p = ChunkPayload([&](std::FILE* f) { return WritePaletteChunk(f, first); }, id, size);
  EXPECT_EQ(id, "RPAL");
  // The palette is a 32-bit count followed by 256 entries of 4 bytes, 4 + 1024 = 1028, even for a
  // frame with fewer colours. The 4-bit frame fills 16 entries, 64 bytes, and from byte 68 on the
  // rest must be zero.
  ASSERT_EQ(size, 1028u);
  EXPECT_EQ(GetU32(p, 0), 256u);
  EXPECT_TRUE(std::equal(p.begin() + 4, p.begin() + 4 + 64, DibColourTable(first)));
  EXPECT_TRUE(std::all_of(p.begin() + 68, p.end(), [](std::uint8_t v) { return v == 0; }));
}

// Pixels start after the 14-byte file header, the 40-byte info header and the colours: 54 + 4 *
// 256 = 1078 at 8 bits, 54 + 4 * 16 = 118 at 4 bits, 54 + 4 * 2 = 62 at 1 bit, and 54 at 24 bits,
// which has no table.
TEST(DeltaChunks, KeyFrameIsABmpImage) {
  struct Case {
    std::int32_t width, height;
    unsigned depth;
    std::uint32_t pixelOffset;
  } cases[] = {{320, 200, 8, 1078}, {3, 2, 24, 54}, {10, 3, 4, 118}, {9, 2, 1, 62}};
  for (const Case& c : cases) {
    const Dib first = Frame(c.width, c.height, c.depth);
    std::string id;
    std::uint32_t size = 0;
    const Bytes p = ChunkPayload([&](std::FILE* f) { return WriteKeyFrameChunk(f, first); }, id, size);
    EXPECT_EQ(id, "RKEY");
    ASSERT_EQ(p.size(), c.pixelOffset + first.imageSize + (first.imageSize & 1));
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    EXPECT_EQ(GetU32(p, 2), c.pixelOffset + first.imageSize);
    EXPECT_EQ(GetU32(p, 6), 0u);
    EXPECT_EQ(GetU32(p, 10), c.pixelOffset);
    // Info header and colours lie together in the Dib's block just as in the file, so one
    // comparison covers both.
    EXPECT_TRUE(std::equal(p.begin() + 14, p.begin() + c.pixelOffset, first.bmi.get()));
    EXPECT_TRUE(std::equal(p.begin() + c.pixelOffset, p.end(), first.bmp));
  }
}

// A key frame image as bytes: BMP file header, info header, colours, rows.
Bytes KeyImage(std::int32_t width, std::int32_t height, unsigned depth, std::size_t dropAtEnd = 0) {
  // The size and pixel offset fields of the file header stay zero. Images built this way are still
  // expected to load, so the reader must work out the layout from the info header and not from
  // those fields.
  Bytes b;
  PutText(b, "BM");
  PutU32(b, 0);
  PutU32(b, 0);
  PutU32(b, 0);
  PutU32(b, 40);
  PutU32(b, static_cast<std::uint32_t>(width));
  PutU32(b, static_cast<std::uint32_t>(height));
  PutU16(b, 1);
  PutU16(b, depth);
  b.resize(54);
  const unsigned colours = depth <= 8 ? 1u << depth : 0;
  const std::uint64_t image = DibStride(static_cast<std::uint32_t>(width), depth) * static_cast<std::uint32_t>(height);
  // At most 4096 bytes follow the headers, so a picture claiming gigabytes, or a negative height
  // that turns into a huge unsigned one, still gives a small file. 1000 x 1000 at 8 bits claims
  // over a million bytes but the file holds 4150.
  for (std::uint64_t i = 0; i < 4 * colours + image && i < 4096; ++i) b.push_back(static_cast<std::uint8_t>(i * 3));
  b.resize(b.size() - dropAtEnd);
  return b;
}

TEST(DeltaKeyFrame, ReadsTheImageAndItsFileHeader) {
  const Bytes image = KeyImage(10, 3, 4);
  FilePtr file = FileWith(image);
  Dib dib;
  std::array<std::uint8_t, 14> fileHeader{};
  ASSERT_EQ(ReadKeyFrameImage(file.get(), image.size(), KeyFrameDepths::PlayerDepths, dib, &fileHeader),
            KeyFrameRead::Ok);
  EXPECT_EQ(dib.stride, 8u);
  // Everything after the 14-byte file header must land in the Dib's block unchanged and in file
  // order.
  EXPECT_TRUE(std::equal(image.begin() + 14, image.end(), dib.bmi.get()));
  EXPECT_TRUE(std::equal(fileHeader.begin(), fileHeader.end(), image.begin()));
}

// Each input is broken in one way, to tell the causes apart. The cut file header still begins with
// BM, so it fails as a short read; the cut info header leaves 30 of 1094 bytes, 16 of them from
// the info header. 60000 x 60000 at 24 bits needs 10.8 GB and is refused for memory, while 1000 x
// 1000 at 8 bits is small enough to allocate and fails when the bytes run out.
TEST(DeltaKeyFrame, RefusalsByCause) {
  Bytes notBm = KeyImage(4, 4, 8);
  notBm[0] = 'X';
  struct Case {
    const char* what;
    Bytes image;
    KeyFrameDepths depths;
    KeyFrameRead result;
  } cases[] = {
      {"no BM", notBm, KeyFrameDepths::PlayerDepths, KeyFrameRead::NotBitmap},
      {"16 bits", KeyImage(4, 4, 16), KeyFrameDepths::PlayerDepths, KeyFrameRead::BadDepth},
      {"32 bits", KeyImage(4, 4, 32), KeyFrameDepths::PlayerDepths, KeyFrameRead::BadDepth},
      {"24 bits for the deconverter", KeyImage(4, 4, 24), KeyFrameDepths::EightBitOnly, KeyFrameRead::BadDepth},
      {"8 bits for the deconverter", KeyImage(4, 4, 8), KeyFrameDepths::EightBitOnly, KeyFrameRead::Ok},
      {"file header cut", Bytes{'B', 'M', 0}, KeyFrameDepths::PlayerDepths, KeyFrameRead::ReadFailed},
      {"info header cut", KeyImage(4, 4, 8, 1094 - 30), KeyFrameDepths::PlayerDepths, KeyFrameRead::ReadFailed},
      {"last row cut", KeyImage(4, 4, 8, 1), KeyFrameDepths::PlayerDepths, KeyFrameRead::ReadFailed},
      {"negative height", KeyImage(4, -4, 8), KeyFrameDepths::PlayerDepths, KeyFrameRead::NoMemory},
      {"huge claim", KeyImage(60000, 60000, 24), KeyFrameDepths::PlayerDepths, KeyFrameRead::NoMemory},
      {"claim past the chunk", KeyImage(1000, 1000, 8), KeyFrameDepths::PlayerDepths, KeyFrameRead::ReadFailed},
  };
  for (const Case& c : cases) {
    FilePtr file = FileWith(c.image);
    Dib dib;
    EXPECT_EQ(ReadKeyFrameImage(file.get(), c.image.size(), c.depths, dib, nullptr), c.result) << c.what;
    // A Dib holds a block exactly when the read succeeded, so a partly read image is not left for
    // the caller.
    EXPECT_EQ(static_cast<bool>(dib.bmi), c.result == KeyFrameRead::Ok) << c.what;
  }
}

TEST(DeltaKeyFrame, AnImageIsBoundByTheBytesAvailable) {
  // The chunk is shorter than the image, though the file goes on.
  Bytes image = KeyImage(4, 4, 8);
  FilePtr file = FileWith(image);
  Dib dib;
  EXPECT_EQ(ReadKeyFrameImage(file.get(), image.size() - 1, KeyFrameDepths::PlayerDepths, dib, nullptr),
            KeyFrameRead::ReadFailed);
}

// A delta stream holding the given bytes.
DeltaStream StreamOf(const Bytes& bytes) {
  // `fill` marks the end of the valid bytes, and the position keeps its initial value, so the
  // first ApplyDeltaFrame starts at the first record.
  DeltaStream stream;
  EXPECT_TRUE(ReserveDeltaStream(stream, bytes.size()));
  stream.bytes = bytes;
  stream.fill = bytes.size();
  return stream;
}

// A record is a 32-bit count, a 32-bit offset and then the data, with count and offset both in
// units. With 4-byte units, offset 2 writes bytes 8 to 11. A count of zero ends the frame, so a
// lone zero is a frame that changes nothing and is still reported as done.
TEST(DeltaApply, AppliesRecordsPerUnitAndStopsAtEachTerminator) {
  for (unsigned unit : {1u, 2u, 4u}) {
    Dib dib;
    ASSERT_TRUE(AllocateDib(dib, 16, 1, 8));  // 16 bytes
    Bytes s;
    PutU32(s, 1);  // one unit at unit position 2
    PutU32(s, 2);
    for (unsigned i = 0; i < unit; ++i) s.push_back(static_cast<std::uint8_t>(0xA0 + i));
    PutU32(s, 0);
    PutU32(s, 0);  // an empty frame
    DeltaStream stream = StreamOf(s);
    ASSERT_EQ(ApplyDeltaFrame(stream, dib, unit), DeltaApply::FrameDone);
    for (unsigned i = 0; i < 16; ++i) {
      const bool inRecord = i >= 2 * unit && i < 3 * unit;
      EXPECT_EQ(dib.bmp[i], inRecord ? 0xA0 + (i - 2 * unit) : 0) << unit << " " << i;
    }
    EXPECT_EQ(ApplyDeltaFrame(stream, dib, unit), DeltaApply::FrameDone);
    EXPECT_EQ(ApplyDeltaFrame(stream, dib, unit), DeltaApply::StreamEnd);
    // Rewinding the position is enough to replay the stream, since applying frames leaves its
    // bytes as they were.
    stream.pos = 0;  // a new pass
    EXPECT_EQ(ApplyDeltaFrame(stream, dib, unit), DeltaApply::FrameDone);
  }
}

// The array has 16 bytes. Three 4-byte units at offset 2 would cover bytes 8 to 19, and 17 single
// bytes run one too far. Neither may write even the part that fits, which the final all-zero check
// confirms.
TEST(DeltaApply, RecordsOutsideThePixelArrayAreRefusedWhole) {
  struct Case {
    const char* what;
    std::uint32_t count, offset;
    unsigned unit;
  } cases[] = {
      {"one past the end", 1, 4, 4},        {"runs past the end", 3, 2, 4},
      {"offset far out", 1, 0xFFFFFFFF, 1}, {"count wraps with the offset", 0xFFFFFFFF, 2, 1},
      {"bytes past the end", 17, 0, 1},
  };
  for (const Case& c : cases) {
    Dib dib;
    ASSERT_TRUE(AllocateDib(dib, 16, 1, 8));
    Bytes s;
    PutU32(s, c.count);
    PutU32(s, c.offset);
    // Data is capped at 64 bytes, so the record claiming 0xFFFFFFFF units is longer than its
    // stream. Its count plus offset would wrap to 1 in 32 bits and look in range, yet the expected
    // answer is the end of the stream.
    s.resize(s.size() + std::min<std::uint64_t>(std::uint64_t{c.count} * c.unit, 64), 0xEE);
    PutU32(s, 0);
    DeltaStream stream = StreamOf(s);
    const DeltaApply result = ApplyDeltaFrame(stream, dib, c.unit);
    // A record too long for the stream itself is cut off: the stream ends.
    if (std::uint64_t{c.count} * c.unit <= 64) {
      EXPECT_EQ(result, DeltaApply::BadRecord) << c.what;
    } else {
      EXPECT_EQ(result, DeltaApply::StreamEnd) << c.what;
    }
    EXPECT_TRUE(std::all_of(dib.bmp, dib.bmp + 16, [](std::uint8_t v) { return v == 0; })) << c.what;
  }
}

TEST(DeltaApply, ARecordCutOffByTheStreamEndIsNotApplied) {
  Dib dib;
  ASSERT_TRUE(AllocateDib(dib, 16, 1, 8));
  // The complete record takes 10 bytes. These lengths stop before it, inside the count, just after
  // the count, inside the offset and one data byte short.
  for (std::size_t keep : {0u, 2u, 4u, 7u, 9u}) {
    Bytes s;
    PutU32(s, 2);
    PutU32(s, 0);
    s.push_back(1);
    s.push_back(2);
    s.resize(keep);
    DeltaStream stream = StreamOf(s);
    EXPECT_EQ(ApplyDeltaFrame(stream, dib, 1), DeltaApply::StreamEnd) << keep;
    // The position moves to the end even though nothing was applied, so a further call does not
    // retry the fragment.
    EXPECT_EQ(stream.pos, stream.fill);
    EXPECT_EQ(dib.bmp[0], 0);
  }
}

// A delta file of chunks from the given list, with an 8-bit 4x2 key frame.
Bytes DeltaFile(std::uint32_t deltaType, const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes b = FormStart();
  Bytes version(16, 0), header(96, 0);
  // The delta type lies at payload offset 4, just after the four-letter tag, where
  // WriteHeaderChunk puts its number.
  header[4] = static_cast<std::uint8_t>(deltaType);
  PutChunk(b, "RVRS", 16, version);
  PutChunk(b, "RHDR", 96, header);
  for (const auto& [id, payload] : chunks) {
    // The declared size counts the pad byte: a payload of 13 bytes is stored as 14. The size alone
    // therefore can't tell the reader where the records stop; it has to find the terminator.
    PutChunk(b, id, static_cast<std::int32_t>(payload.size() + (payload.size() & 1)), payload);
    if (payload.size() & 1) b.push_back(0);
  }
  return b;
}

// Words come first and raw bytes last, so a record with data needs its terminator added by the
// caller: Records({1, 0}, {9}) is one byte of value 9 at offset 0, still open.
Bytes Records(std::initializer_list<std::uint32_t> words, const Bytes& tail = {}) {
  Bytes b;
  for (std::uint32_t w : words) PutU32(b, w);
  PutBytes(b, tail);
  return b;
}

// Records are walked chunk by chunk. The middle chunk's zero terminator is absent, and the next
// chunk's must not stand in for it, so the first file is refused as damaged.
TEST(DeltaFileReading, OddByteDeltaPayloadsLeaveTheirPadOutOfTheStream) {
  Bytes first = Records({1, 0}, {9});
  PutU32(first, 0);  // 13 bytes: padded
  const Bytes file = DeltaFile(0, {{"RKEY", KeyImage(4, 2, 8)},
                                   {"RPAL", Bytes(1028, 1)},
                                   {"RDLT", first},
                                   {"RDLT", Records({1, 7}, {5})},
                                   {"RDLT", Records({0})}});
  // The second record lacks its terminator: no terminator inside the chunk.
  FilePtr f = FileWith(file);
  DeltaFileContents contents;
  EXPECT_EQ(LoadDeltaContents(f.get(), KeyFrameDepths::PlayerDepths, contents), DeltaFileRead::DeltaDamaged);

  Bytes second = Records({1, 7}, {5});
  PutU32(second, 0);
  const Bytes good = DeltaFile(0, {{"RKEY", KeyImage(4, 2, 8)}, {"RDLT", first}, {"RDLT", second}});
  FilePtr g = FileWith(good);
  ASSERT_EQ(LoadDeltaContents(g.get(), KeyFrameDepths::PlayerDepths, contents), DeltaFileRead::Ok);
  // Two payloads of 13 bytes give 26, not the 28 the chunk sizes add up to. A pad byte left in
  // between would shift the second record by one byte and garble its count.
  EXPECT_EQ(contents.stream.fill, 26u);
  Bytes expected = first;
  PutBytes(expected, second);
  EXPECT_EQ(Bytes(contents.stream.bytes.begin(), contents.stream.bytes.begin() + 26), expected);
  // 12 bytes of form start, 24 for the version chunk, 104 for the header chunk and 8 for the key
  // frame's own chunk header: the position is that of the image, not of its chunk.
  EXPECT_EQ(contents.keyFramePos, 12 + 24 + 104 + 8);
  EXPECT_EQ(ApplyDeltaFrame(contents.stream, contents.keyFrame, 1), DeltaApply::FrameDone);
  EXPECT_EQ(ApplyDeltaFrame(contents.stream, contents.keyFrame, 1), DeltaApply::FrameDone);
  // Each frame changes one byte of the key frame itself: 9 at the first pixel byte, then 5 at byte
  // 7, the last of the 4 x 2 picture.
  EXPECT_EQ(contents.keyFrame.bmp[0], 9);
  EXPECT_EQ(contents.keyFrame.bmp[7], 5);
}

// Key frame errors must come through as separate results. The image without BM is 60 bytes, enough
// for both headers, so it fails on its signature. The cut one has 1083 of 1086 bytes, and its pad
// byte brings it only to 1084, still too short.
TEST(DeltaFileReading, FailuresByCause) {
  const Bytes key = KeyImage(4, 2, 8);
  Bytes shortHeader = FormStart();
  PutChunk(shortHeader, "RHDR", 90, Bytes(90, 0));
  struct Case {
    const char* what;
    Bytes file;
    DeltaFileRead result;
  } cases[] = {
      {"no key frame", DeltaFile(0, {{"RPAL", Bytes(8, 0)}}), DeltaFileRead::NoKeyFrame},
      {"delta before key frame", DeltaFile(0, {{"RDLT", Records({0})}, {"RKEY", key}}),
       DeltaFileRead::DeltaBeforeKeyFrame},
      {"delta type 3", DeltaFile(3, {{"RKEY", key}, {"RDLT", Records({0})}}), DeltaFileRead::BadDeltaType},
      {"header chunk short", shortHeader, DeltaFileRead::WalkFailed},
      {"key frame 16 bits", DeltaFile(0, {{"RKEY", KeyImage(4, 2, 16)}}), DeltaFileRead::KeyFrameBadDepth},
      {"key frame without BM", DeltaFile(0, {{"RKEY", Bytes(60, 'x')}}), DeltaFileRead::KeyFrameNotBitmap},
      {"key frame cut", DeltaFile(0, {{"RKEY", KeyImage(4, 2, 8, 3)}}), DeltaFileRead::KeyFrameReadFailed},
      {"not a VORK form",
       [] {
         Bytes b = FormStart("FORM", "ANIM");
         return b;
       }(),
       DeltaFileRead::WalkFailed},
  };
  for (const Case& c : cases) {
    FilePtr f = FileWith(c.file);
    DeltaFileContents contents;
    EXPECT_EQ(LoadDeltaContents(f.get(), KeyFrameDepths::PlayerDepths, contents), c.result) << c.what;
  }
}

TEST(DeltaFileReading, ASecondKeyFrameReplacesTheFirstAndEmptiesTheStream) {
  Bytes key2 = KeyImage(4, 2, 8);
  // Byte 1078 is the first pixel byte, which KeyImage sets to 0 (1024 * 3 modulo 256), so 0x42
  // shows which key frame was kept.
  key2[54 + 1024] = 0x42;
  const Bytes file = DeltaFile(0, {{"RKEY", KeyImage(4, 2, 8)},
                                   {"RDLT", Records({1, 0}, {1, 0, 0, 0, 0})},
                                   {"RKEY", key2},
                                   {"RDLT", Records({0})}});
  FilePtr f = FileWith(file);
  DeltaFileContents contents;
  ASSERT_EQ(LoadDeltaContents(f.get(), KeyFrameDepths::EightBitOnly, contents), DeltaFileRead::Ok);
  EXPECT_EQ(contents.keyFrame.bmp[0], 0x42);
  // Just the last chunk's 4-byte terminator remains; had the first delta's 13 bytes been kept, the
  // fill would be 17.
  EXPECT_EQ(contents.stream.fill, 4u);
}

}  // namespace

// ---------------------------------------------------------------------------
// An independent BMP reader (netpbm's bmptopnm) decodes the key frame chunk's
// payload to the colours of the frame.

namespace {

// The blue, green, red of pixel (x, y), y = 0 the top row.
std::array<std::uint8_t, 3> PixelColour(const Dib& dib, std::int32_t x, std::int32_t y) {
  // Rows are stored bottom first, so in a picture 5 high the top row is stored row 4. Within a
  // byte the leftmost pixel takes the highest bits: at 4 bits an even x reads the upper half, and
  // at 1 bit x = 0 reads bit 7.
  const unsigned depth = DibDepth(dib);
  const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(DibHeight(dib) - 1 - y) * dib.stride;
  if (depth == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  unsigned index = 0;
  if (depth == 8) index = row[x];
  if (depth == 4) index = (x % 2) ? row[x / 2] & 15 : row[x / 2] >> 4;
  if (depth == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
  const std::uint8_t* entry = DibColourTable(dib) + 4 * index;
  return {entry[0], entry[1], entry[2]};
}

// The other tests compare against layouts written out by hand; this one has a separate program
// confirm that the image means the intended colours at each supported depth. The width of 13 makes
// the rows need padding at all four depths.
TEST(DeltaChunks, KeyFrameImageDecodesWithAnIndependentReader) {
  REQUIRE_OR_SKIP(FindTool("bmptopnm")) << "netpbm's bmptopnm is not installed";
  const TempFolder folder;
  for (unsigned depth : {1u, 4u, 8u, 24u}) {
    const std::int32_t width = 13, height = 5;
    Dib frame;
    ASSERT_TRUE(AllocateDib(frame, width, height, depth));
    // Colours that are neither grey nor black and white, so the reader gives
    // full colour; pixel bits only, the row padding stays zero.
    for (unsigned i = 0; i < DibColourCount(depth); ++i) {
      DibColourTable(frame)[4 * i] = static_cast<std::uint8_t>(i * 5 + 10);
      DibColourTable(frame)[4 * i + 1] = static_cast<std::uint8_t>(i * 11 + 60);
      DibColourTable(frame)[4 * i + 2] = static_cast<std::uint8_t>(i * 3 + 200);
    }
    const std::size_t rowBits = static_cast<std::size_t>(width) * depth;
    for (std::int32_t r = 0; r < height; ++r) {
      for (std::size_t bit = 0; bit < rowBits; ++bit) {
        // Sets two of every five bits, shifted from row to row so that swapped or flipped rows
        // show up. The first byte of row 0 becomes 0x94. OR-ing bits in relies on AllocateDib
        // giving zeroed pixels.
        if ((bit * 7 + static_cast<std::size_t>(r) * 3) % 5 < 2)
          frame.bmp[r * frame.stride + bit / 8] |= 0x80 >> (bit % 8);
      }
    }
    std::string id;
    std::uint32_t size = 0;
    Bytes payload = ChunkPayload([&](std::FILE* f) { return WriteKeyFrameChunk(f, frame); }, id, size);
    payload.resize(GetU32(payload, 2));  // without the chunk's pad byte
    const std::string bmp = folder / ("key" + std::to_string(depth) + ".bmp");
    WriteFile(bmp, payload);
    const std::optional<RgbPicture> decoded = DecodeWithTool("bmptopnm", bmp);
    ASSERT_TRUE(decoded) << depth;
    ASSERT_EQ(decoded->width, width);
    ASSERT_EQ(decoded->height, height);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* rgb = &decoded->rgb[3 * (static_cast<std::size_t>(y) * width + x)];
        const auto bgr = PixelColour(frame, x, y);
        // The decoded picture is in red, green, blue order while PixelColour follows the bitmap's
        // blue, green, red, so the outer two indexes are crossed.
        ASSERT_EQ(rgb[0], bgr[2]) << depth << " at " << x << "," << y;
        ASSERT_EQ(rgb[1], bgr[1]) << depth << " at " << x << "," << y;
        ASSERT_EQ(rgb[2], bgr[0]) << depth << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
