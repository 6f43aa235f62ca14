// The FLI/FLC reader on small crafted files: the chunk decoders, the dirty
// rectangle, and every way a file can try to make a decoder leave its frame,
// its line, its colour table or its chunk, or stop advancing.
#include <gtest/gtest.h>

#include "player/tests/fli_test_support.h"
#include "resio/byte_reader.h"
#include "resio/tests/test_host.h"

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
  for (const Bytes& f : frames) Append(b, f);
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
  Append(wrongMagic, BlackFrame());
  Bytes fli640 = FliFileHeader(kFliMagic, 640, 480);
  Append(fli640, BlackFrame());
  Bytes depth0 = FliFileHeader(kFliMagic, 320, 200, 0);
  Append(depth0, BlackFrame());
  const Case cases[] = {
      {"shorter than a header", shortFile, {kFliReadError}, 0},
      {"not a flic magic", wrongMagic, {kFliIdentError}, 0},
      {"FLI other than 320x200", fli640, {kFliSizeError}, 0},
      {"FLC 640x480 plays", Flc(640, 480, {BlackFrame()}), {}, 1},
      {"depth 0 warns and plays as 8 bits", depth0, {"Warning: FLI depth correction from 0 to 8"}, 1},
      {"FLC of width 0", Flc(0, 10, {BlackFrame()}), {kFliSizeError}, 0},
      {"FLC too large to hold", Flc(65535, 65535, {BlackFrame()}), {kFliOutOfMemory}, 0},
      {"no frame after the header", Flc(8, 8, {}), {kFliFrameHeaderError}, 0},
      {"frame of another type", Flc(8, 8, {FliFrame({}, 0x1234)}), {kFliFrameIdError}, 0},
      {"frame size below its header", Flc(8, 8, {FliFrame({}, 0xF1FA, 8)}), {kFliReadError}, 0},
      {"frame size past the file", Flc(8, 8, {FliFrame({FliChunk(kFliBlack, {})}, 0xF1FA, 0xFFFFFFF0)}),
       {kFliReadError}, 0},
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
  AppendU16(lc, 1);  // first line
  AppendU16(lc, 1);  // one line
  Append(lc, {1, 2, static_cast<std::uint8_t>(-2), 8});  // one packet: skip 2, run of 2 x 8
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

TEST(FliDecoders, UnchangedFramesBlitNothing) {
  // The old writer's "skip 200 lines, 0 lines" and the mended "skip 0, 0",
  // and a frame without chunks.
  Bytes skipAll, skipNone;
  AppendU16(skipAll, 200);
  AppendU16(skipAll, 0);
  AppendU16(skipNone, 0);
  AppendU16(skipNone, 0);
  Bytes file = FliFileHeader(kFliMagic, 320, 200);
  Append(file, BlackFrame());
  Append(file, FliFrame({FliChunk(kFliDeltaFli, skipAll)}));
  Append(file, FliFrame({FliChunk(kFliDeltaFli, skipNone)}));
  Append(file, FliFrame({}));
  Pass q;
  PlayOnce(file, q);
  ASSERT_EQ(q.presented, 3);
  for (const auto& shot : q.shots) {
    EXPECT_TRUE(shot.dirty.xmax < shot.dirty.xmin || shot.dirty.ymax < shot.dirty.ymin);
    EXPECT_TRUE(shot.block == q.o.state.firstFrame);
  }
}

}  // namespace
