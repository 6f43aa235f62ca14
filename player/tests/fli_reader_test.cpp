// The FLI/FLC reader on small crafted files: the chunk decoders, the dirty
// rectangle, and every way a file can try to make a decoder leave its frame,
// its line, its colour table or its chunk, or stop advancing.
#include <gtest/gtest.h>

#include "player/tests/fli_test_support.h"
#include "resio/byte_reader.h"
#include "tests/scripted_host.h"

namespace {

struct Opened {
  ScriptedHost host;
  PlayerState state;
  int result = 0;
};

// Opens `file` (built in memory) into a fresh player state.
void OpenBytes(Bytes file, Opened& out) {
  FilePtr stream = MemoryStream(file);
  ASSERT_TRUE(stream);
  out.result = OpenFli(&out.host, stream.get(), out.state);
}

Bytes Flc(std::uint16_t width, std::uint16_t height, const std::vector<Bytes>& frames) {
  Bytes b = FliFileHeader(kFlcMagic, width, height);
  for (const Bytes& f : frames) PutBytes(b, f);
  return b;
}

// The bytes of a frame record's pixel array.
Bytes Pixels(const Dib& dib) { return Bytes(dib.bmp, dib.bmp + dib.imageSize); }

TEST(FliHeader, RefusesWhatIsNotAnAnimationItCanShow) {
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> messages;
    int result;
  };
  Bytes shortFile(100, 0);
  Bytes wrongMagic = FliFileHeader(0x1234, 320, 200);
  PutBytes(wrongMagic, BlackFrame());
  Bytes fli640 = FliFileHeader(kFliMagic, 640, 480);
  PutBytes(fli640, BlackFrame());
  Bytes depth0 = FliFileHeader(kFliMagic, 320, 200, 0);
  PutBytes(depth0, BlackFrame());
  const Case cases[] = {
      {"shorter than a header", shortFile, {kFliReadError}, 0},
      {"not a flic magic", wrongMagic, {kFliIdentError}, 0},
      {"FLI other than 320x200", fli640, {kFliSizeError}, 0},
      {"FLC 640x480 plays", Flc(640, 480, {BlackFrame()}), {}, 1},
      {"depth 0 warns and plays as 8 bits", depth0, {"Warning: FLI depth correction from 0 to 8"}, 1},
      {"FLC of width 0", Flc(0, 10, {BlackFrame()}), {kFliSizeError}, 0},
      {"FLC past the frame limit", Flc(16384, 16384, {BlackFrame()}), {kFliSizeError}, 0},
      {"FLC of 32767 x 32767 in 166 bytes", Flc(32767, 32767, {BlackFrame(), FliFrame({})}), {kFliSizeError}, 0},
      {"FLC of 65535 x 2 plays", Flc(65535, 2, {BlackFrame()}), {}, 1},
      {"FLC of 4096 x 4096 plays", Flc(4096, 4096, {BlackFrame()}), {}, 1},
      {"no frame after the header", Flc(8, 8, {}), {kFliFrameHeaderError}, 0},
      {"frame of another type", Flc(8, 8, {FliFrame({}, 0x1234)}), {kFliFrameIdError}, 0},
      {"frame size below its header", Flc(8, 8, {FliFrame({}, 0xF1FA, 8)}), {kFliReadError}, 0},
      {"frame size past the file",
       Flc(8, 8, {FliFrame({FliChunk(kFliBlack, {})}, 0xF1FA, 0xFFFFFFF0)}),
       {kFliReadError},
       0},
      {"frame one pad byte short of its size", Flc(8, 8, {FliFrame({FliChunk(kFliBlack, {})}, 0xF1FA, 23)}), {}, 1},
      {"chunk one pad byte past its frame", Flc(8, 8, {FliFrame({FliChunk(kFliBlack, {}, 7)})}), {}, 1},
      {"unknown chunk type", Flc(8, 8, {FliFrame({FliChunk(0x77, {})})}), {kFliChunkError}, 0},
      {"chunk size 0", Flc(8, 8, {FliFrame({FliChunk(kFliBlack, {}, 0)})}), {kFliChunkError}, 0},
      {"chunk running past its frame", Flc(8, 8, {FliFrame({FliChunk(kFliBlack, {}, 8)})}), {kFliChunkError}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o;
    OpenBytes(c.file, o);
    EXPECT_EQ(o.result, c.result);
    ASSERT_EQ(o.host.shown.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(o.host.shown[i].text, c.messages[i]);
      EXPECT_EQ(o.host.shown[i].caption, "Davor Ivez");
      EXPECT_EQ(o.host.shown[i].icon, c.result ? MessageIcon::Warning : MessageIcon::Error);
    }
    EXPECT_EQ(static_cast<bool>(o.state.dib), c.result == 1);
  }
}

TEST(FliOpen, KeepsFirstFrameAndStreamAndSetsDeltaType) {
  Bytes prefix = FliFrame({FliChunk(3, Bytes(10, 7))}, kFliPrefixType);
  Bytes second = FliFrame({FliChunk(kFliByteRun, {1, 5, 9, 1, 5, 9})});
  Opened o;
  o.state.headerRecord[5] = 1;
  OpenBytes(Flc(5, 2, {prefix, BlackFrame(), second}), o);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.state.deltaType, kFliDelta);
  EXPECT_EQ(o.state.headerRecord[5], 0);
  EXPECT_EQ(o.state.delta.fill, second.size());
  EXPECT_EQ(o.state.delta.pos, 0u);
  EXPECT_TRUE(o.state.firstFrame == DibBlock(*o.state.dib));
  // Info header: width, height, planes 1, depth 8, image size height x stride.
  const std::uint8_t* info = o.state.dib->bmi.get();
  EXPECT_EQ(LoadU32LE(info), 40u);
  EXPECT_EQ(DibWidth(*o.state.dib), 5);
  EXPECT_EQ(DibHeight(*o.state.dib), 2);
  EXPECT_EQ(LoadU16LE(info + 12), 1u);
  EXPECT_EQ(DibDepth(*o.state.dib), 8u);
  EXPECT_EQ(LoadU32LE(info + 20), 16u);
  EXPECT_EQ(o.state.dib->stride, 8u);
}

TEST(FliOpen, WidthOf322HasStrideOf324) {
  Opened o;
  OpenBytes(Flc(322, 1, {BlackFrame()}), o);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.state.dib->stride, 324u);
}

TEST(FliColours, Color64IsMultipliedBy4AndCount0Sets256Entries) {
  Bytes all{1, 0, 0, 0};  // one packet, skip 0, count 0 = 256 entries
  for (int i = 0; i < 256; ++i) {
    all.push_back(63);
    all.push_back(static_cast<std::uint8_t>(i % 64));
    all.push_back(1);
  }
  Opened o;
  OpenBytes(Flc(4, 1, {FliFrame({FliChunk(kFliColor64, all), FliChunk(kFliBlack, {})})}), o);
  ASSERT_EQ(o.result, 1);
  const std::uint8_t* table = DibColourTable(*o.state.dib);
  EXPECT_EQ(table[4 * 255 + 2], 252);  // red 63 x 4
  EXPECT_EQ(table[4 * 255 + 1], (255 % 64) * 4);
  EXPECT_EQ(table[4 * 255 + 0], 4);
  EXPECT_EQ(table[4 * 255 + 3], 0);
}

TEST(FliColours, EntriesPastTheTableAreDroppedAndShortPacketsEndTheChunk) {
  // Packet 1: skip 254, 4 entries (254..257): only 254 and 255 are stored.
  // Packet 2: claims 10 entries but the chunk ends after one.
  Bytes colours{2, 0, 254, 4, 10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, 0, 10, 1, 2, 3};
  Opened o;
  OpenBytes(Flc(4, 1, {FliFrame({FliChunk(kFliColor256, colours), FliChunk(kFliBlack, {})})}), o);
  ASSERT_EQ(o.result, 1);
  const std::uint8_t* table = DibColourTable(*o.state.dib);
  EXPECT_EQ(table[4 * 254 + 2], 10);
  EXPECT_EQ(table[4 * 255 + 2], 11);
  EXPECT_EQ(table[4 * 255 + 0], 31);
  // Block after the table untouched: the pixel array starts black.
  EXPECT_EQ(Pixels(*o.state.dib), Bytes(4, 0));
}

// One BYTE_RUN first frame, then later frames decoded in a pass.
struct Pass {
  Opened o;
  std::vector<CollectingPlayback::Shot> shots;
  int presented = 0;
};

void PlayOnce(Bytes file, Pass& p) {
  OpenBytes(std::move(file), p.o);
  ASSERT_EQ(p.o.result, 1);
  CollectingPlayback playback(p.o.state);
  p.presented = PlayFli(playback, p.o.state);
  p.shots = playback.shots;
}

TEST(FliDecoders, LinesRunTopDownAndDirtyRectFollowsThePackets) {
  // 6 x 3. First frame BYTE_RUN: line 0 = 1 1 1 1 1 1, line 1 = 2 3 4 5 6 7,
  // line 2 = 9 x 6. Then a DELTA_FLI that changes line 1, columns 2..3.
  Bytes brun{1, 6, 1, 1, static_cast<std::uint8_t>(-6), 2, 3, 4, 5, 6, 7, 1, 6, 9};
  Bytes lc;
  PutU16(lc, 1);                                           // first line
  PutU16(lc, 1);                                           // one line
  PutBytes(lc, {1, 2, static_cast<std::uint8_t>(-2), 8});  // one packet: skip 2, run of 2 x 8
  Pass p;
  PlayOnce(Flc(6, 3, {FliFrame({FliChunk(kFliByteRun, brun)}), FliFrame({FliChunk(kFliDeltaFli, lc)})}), p);
  const Dib& first = *p.o.state.dib;
  ASSERT_EQ(p.presented, 1);
  EXPECT_EQ(PixelAt(first, 2, 1), 8) << "frame record holds the last decoded frame";
  const Bytes& shot = p.shots[0].block;
  // Line 0 (top) is the last row of the pixel array.
  const std::uint8_t* pixels = shot.data() + 40 + 1024;
  EXPECT_EQ(Bytes(pixels + 2 * 8, pixels + 2 * 8 + 6), Bytes({1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(Bytes(pixels + 1 * 8, pixels + 1 * 8 + 6), Bytes({2, 3, 8, 8, 6, 7}));
  EXPECT_EQ(Bytes(pixels, pixels + 6), Bytes(6, 9));
  const DirtyRect& d = p.shots[0].dirty;
  EXPECT_EQ(d.ymin, 1);
  EXPECT_EQ(d.ymax, 1);
  EXPECT_EQ(d.xmin, 2);
  EXPECT_EQ(d.xmax, 3);
}

// A line of a wide picture holds more packets than its one count byte can
// say; writers let the byte wrap. The line ends when its width is filled.
TEST(FliDecoders, ByteRunLinesEndWhenTheirWidthIsFilled) {
  constexpr int kWidth = 701, kHeight = 3;
  auto value = [](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 31 + 1); };
  std::vector<Bytes> expected(kHeight, Bytes(kWidth));
  Bytes brun;
  for (int y = 0; y < kHeight; ++y) {
    // Alternating one-pixel runs and one-pixel literals: 701 packets, stored
    // as 701 & 0xFF = 189. The last line ends with a run of 5 that passes
    // the line's end and is cut there.
    brun.push_back(static_cast<std::uint8_t>(kWidth));
    const int packets = y == kHeight - 1 ? kWidth - 2 : kWidth;
    for (int x = 0; x < packets; ++x) {
      if (x % 2 == 0)
        PutBytes(brun, {1, value(x, y)});
      else
        PutBytes(brun, {static_cast<std::uint8_t>(-1), value(x, y)});
      expected[y][x] = value(x, y);
    }
    if (y == kHeight - 1) {
      PutBytes(brun, {5, 0xEE});
      expected[y][kWidth - 2] = expected[y][kWidth - 1] = 0xEE;
    }
  }
  Opened o;
  OpenBytes(Flc(kWidth, kHeight, {FliFrame({FliChunk(kFliByteRun, brun)})}), o);
  ASSERT_EQ(o.result, 1);
  for (int y = 0; y < kHeight; ++y) {
    Bytes line(kWidth);
    for (int x = 0; x < kWidth; ++x) line[x] = PixelAt(*o.state.dib, x, y);
    EXPECT_EQ(line, expected[y]) << "line " << y;
  }
  // Nothing past the line's end: the row padding stays zero.
  for (std::size_t row = 0; row < kHeight; ++row)
    for (std::size_t pad = kWidth; pad < o.state.dib->stride; ++pad)
      EXPECT_EQ(o.state.dib->bmp[row * o.state.dib->stride + pad], 0);
}

TEST(FliDecoders, UnchangedFramesBlitNothing) {
  // The old writer's "skip 200 lines, 0 lines" and the mended "skip 0, 0",
  // and a frame without chunks.
  Bytes skipAll, skipNone;
  PutU16(skipAll, 200);
  PutU16(skipAll, 0);
  PutU16(skipNone, 0);
  PutU16(skipNone, 0);
  Bytes file = FliFileHeader(kFliMagic, 320, 200);
  PutBytes(file, BlackFrame());
  PutBytes(file, FliFrame({FliChunk(kFliDeltaFli, skipAll)}));
  PutBytes(file, FliFrame({FliChunk(kFliDeltaFli, skipNone)}));
  PutBytes(file, FliFrame({}));
  Pass q;
  PlayOnce(file, q);
  ASSERT_EQ(q.presented, 3);
  for (const auto& shot : q.shots) {
    EXPECT_TRUE(shot.dirty.xmax < shot.dirty.xmin || shot.dirty.ymax < shot.dirty.ymin);
    EXPECT_TRUE(shot.block == q.o.state.firstFrame);
  }
}

}  // namespace

namespace {

// Crafted later frames that try to leave the picture, the line, the chunk or
// the stream, or to stop the pass from advancing. The picture is 6 x 3
// (stride 8, so two padding bytes a row) and starts as all 1s.
struct CraftedCase {
  const char* name;
  Bytes later;               // the frames after the first
  int presented;             // frames presented by one pass
  std::vector<Bytes> lines;  // the frame record's rows afterwards, top line first, padding included
};

Bytes Ones() { return Bytes({1, 1, 1, 1, 1, 1, 0, 0}); }
Bytes Line(std::initializer_list<std::uint8_t> six) {
  Bytes b(six);
  b.resize(8, 0);
  return b;
}

Bytes LcChunk(std::uint16_t first, std::uint16_t count, const Bytes& lines) {
  Bytes p;
  PutU16(p, first);
  PutU16(p, count);
  PutBytes(p, lines);
  return FliChunk(kFliDeltaFli, p);
}
Bytes FlcChunk(std::uint16_t lineCount, std::initializer_list<std::uint16_t> words, const Bytes& tail = {}) {
  Bytes p;
  PutU16(p, lineCount);
  for (std::uint16_t w : words) PutU16(p, w);
  PutBytes(p, tail);
  return FliChunk(kFliDeltaFlc, p);
}
constexpr std::uint8_t Neg(int n) { return static_cast<std::uint8_t>(-n); }
Bytes Cat2(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  PutBytes(out, b);
  return out;
}

std::vector<CraftedCase> CraftedCases() {
  const Bytes ones = Ones();
  Bytes manyLines;  // 50 lines of one run of 6 x 0xEE
  for (int i = 0; i < 50; ++i) PutBytes(manyLines, {1, 0, Neg(6), 0xEE});
  Bytes brun;  // a run of 127 a line
  for (int i = 0; i < 3; ++i) PutBytes(brun, {1, 127, 0xEE});
  Bytes zeroFrame(16, 0);  // frame size 0: would never advance
  Bytes tenFrame = FliFrame({}, 0xF1FA, 10);
  Bytes hugeFrame = FliFrame({FliChunk(kFliBlack, {})}, 0xF1FA, 0x7FFFFFFF);
  Bytes manyChunks = FliFrame({FliChunk(kFliBlack, {})});
  manyChunks[6] = 0xFF;  // 65535 chunks claimed, one present
  manyChunks[7] = 0xFF;
  Bytes good = FliFrame({LcChunk(0, 1, {1, 0, 1, 9})});
  return {
      {"byte delta run past the right edge",
       FliFrame({LcChunk(0, 1, {1, 5, Neg(100), 0xEE})}),
       1,
       {Line({1, 1, 1, 1, 1, 0xEE}), ones, ones}},
      {"byte delta copy longer than its chunk", FliFrame({LcChunk(1, 1, {1, 0, 100, 5, 5, 5})}), 1, {ones, ones, ones}},
      {"byte delta lines below the bottom",
       FliFrame({LcChunk(2, 50, manyLines)}),
       1,
       {ones, ones, Line({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE})}},
      {"byte delta starting below the bottom", FliFrame({LcChunk(60000, 3, manyLines)}), 1, {ones, ones, ones}},
      {"byte delta skip past the edge",
       FliFrame({LcChunk(0, 1, {2, 250, 2, 7, 7, 250, Neg(3), 7})}),
       1,
       {ones, ones, ones}},
      {"byte run past the right edge",
       FliFrame({FliChunk(kFliByteRun, brun)}),
       1,
       {Line({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), Line({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}),
        Line({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE})}},
      {"byte run literal longer than its chunk",
       FliFrame({FliChunk(kFliByteRun, {1, Neg(100), 3, 3})}),
       1,
       {ones, ones, ones}},
      {"word delta copy past the right edge",
       FliFrame({FlcChunk(1, {1}, {4, 5, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7})}),
       1,
       {Line({1, 1, 1, 1, 7, 7}), ones, ones}},
      {"word delta run past the right edge",
       FliFrame({FlcChunk(1, {1}, {3, Neg(100), 8, 9})}),
       1,
       {Line({1, 1, 1, 8, 9, 8}), ones, ones}},
      {"word delta run ends after its count of words",
       FliFrame({FlcChunk(1, {1}, {1, Neg(2), 8, 9})}),
       1,
       {Line({1, 8, 9, 8, 9, 1}), ones, ones}},
      {"word delta line skip past the bottom",
       FliFrame({FlcChunk(2, {0xC000, 1}, {0, Neg(3), 8, 8})}),
       1,
       {ones, ones, ones}},
      {"word delta more lines than the picture",
       FliFrame({FlcChunk(1000, {0, 0, 0, 0, 0, 0, 0, 0})}),
       1,
       {ones, ones, ones}},
      {"word delta packet count 0 changes nothing", FliFrame({FlcChunk(1, {0})}), 1, {ones, ones, ones}},
      {"word delta last pixel of a line",
       FliFrame({FlcChunk(1, {0xFFFF, 0x8000 | 0x42, 0})}),
       1,
       {ones, Line({1, 1, 1, 1, 1, 0x42}), ones}},
      {"copy chunk shorter than the picture",
       FliFrame({FliChunk(kFliCopy, {4, 4, 4, 4, 4, 4, 4, 4})}),
       1,
       {Line({4, 4, 4, 4, 4, 4}), Line({4, 4, 1, 1, 1, 1}), ones}},
      {"frame size 0 ends the pass", Cat2(zeroFrame, good), 0, {ones, ones, ones}},
      {"frame size below its header ends the pass", Cat2(tenFrame, good), 0, {ones, ones, ones}},
      {"frame size past the stream ends the pass", hugeFrame, 0, {ones, ones, ones}},
      // A frame that fails part way (here after its BLACK chunk) ends the
      // pass and the first frame is put back for the next one.
      {"more chunks claimed than the frame holds", Cat2(good, manyChunks), 1, {ones, ones, ones}},
      {"unknown chunk in a later frame ends the pass there",
       Cat2(good, FliFrame({FliChunk(0x99, {}), LcChunk(1, 1, {1, 0, 1, 9})})),
       1,
       {ones, ones, ones}},
      {"fewer than 16 bytes after the first frame", Bytes(15, 0xFF), 0, {ones, ones, ones}},
  };
}

TEST(FliCraftedFrames, NeverLeaveThePictureTheChunkOrTheStream) {
  Bytes first;
  for (int i = 0; i < 3; ++i) PutBytes(first, {1, 6, 1});
  for (const CraftedCase& c : CraftedCases()) {
    SCOPED_TRACE(c.name);
    Bytes file = Flc(6, 3, {FliFrame({FliChunk(kFliByteRun, first)})});
    PutBytes(file, c.later);
    Pass p;
    PlayOnce(file, p);
    EXPECT_EQ(p.presented, c.presented);
    const Dib& dib = *p.o.state.dib;
    for (int y = 0; y < 3; ++y) {
      const std::uint8_t* row = dib.bmp + static_cast<std::size_t>(2 - y) * dib.stride;
      EXPECT_EQ(Bytes(row, row + 8), c.lines[y]) << "line " << y;
    }
    // The dirty rectangle never leaves the picture.
    for (const auto& shot : p.shots) {
      if (shot.dirty.xmax < shot.dirty.xmin || shot.dirty.ymax < shot.dirty.ymin) continue;
      EXPECT_GE(shot.dirty.xmin, 0);
      EXPECT_GE(shot.dirty.ymin, 0);
      EXPECT_LE(shot.dirty.xmax, 5);
      EXPECT_LE(shot.dirty.ymax, 2);
    }
  }
}

TEST(FliDirtyRect, WordDeltaCoversWhatItChangedAndXRangeGrowsDuringAPass) {
  Bytes first;
  for (int i = 0; i < 3; ++i) PutBytes(first, {1, 6, 1});
  Bytes file = Flc(6, 3, {FliFrame({FliChunk(kFliByteRun, first)})});
  // Frame 2: line 1, columns 2..3. Frame 3: line 2, column 0..1.
  PutBytes(file, FliFrame({FlcChunk(1, {0xFFFF, 1}, {2, 1, 5, 5})}));
  PutBytes(file, FliFrame({FlcChunk(1, {0xFFFE, 1}, {0, 1, 6, 6})}));
  Pass p;
  PlayOnce(file, p);
  ASSERT_EQ(p.presented, 2);
  const DirtyRect& a = p.shots[0].dirty;
  EXPECT_EQ(std::vector<int>({a.xmin, a.ymin, a.xmax, a.ymax}), std::vector<int>({2, 1, 3, 1}));
  const DirtyRect& b = p.shots[1].dirty;
  EXPECT_EQ(std::vector<int>({b.xmin, b.ymin, b.xmax, b.ymax}), std::vector<int>({0, 2, 3, 2}));
}

TEST(FliDecoders, LastPixelWordOfAnOddWidthChangesTheRightmostColumn) {
  Bytes file = Flc(5, 2, {BlackFrame()});
  PutBytes(file, FliFrame({FlcChunk(1, {0x8000 | 0x33, 1}, {1, 1, 0x21, 0x22})}));
  Pass p;
  PlayOnce(file, p);
  ASSERT_EQ(p.presented, 1);
  const Dib& dib = *p.o.state.dib;
  const std::uint8_t* top = dib.bmp + dib.stride;  // line 0 is the last row
  EXPECT_EQ(Bytes(top, top + 8), Bytes({0, 0x21, 0x22, 0, 0x33, 0, 0, 0}));
  EXPECT_EQ(p.shots[0].dirty.xmax, 4);
  EXPECT_EQ(p.shots[0].dirty.xmin, 1);
}

// The FLC form of a known denial of service: a frame of tens of thousands of
// BLACK chunks over a large picture. Each chunk past the first only sets the
// dirty rectangle, so this opens at once instead of clearing 20 MB 63487 times.
TEST(FliDecoders, ManyBlackChunksInOneFrameClearThePictureOnce) {
  std::vector<Bytes> chunks(63487, FliChunk(kFliBlack, {}));
  Opened o;
  OpenBytes(Flc(4097, 4941, {FliFrame(chunks)}), o);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(Pixels(*o.state.dib), Bytes(o.state.dib->imageSize, 0));
}

}  // namespace
