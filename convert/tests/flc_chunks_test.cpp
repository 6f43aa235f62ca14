// The FLC coder against two readers that share no code with it: a small
// decoder written here from the format's description, strict where readers
// differ (a BYTE_RUN line ends at its packet count and must then fill the
// width exactly; a DELTA_FLC packet may not pass the line's end), and
// Debian's ffmpeg.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "convert/flc_chunks.h"
#include "tests/ffmpeg_frames.h"
#include "tests/requirements.h"
#include "tests/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture of the sequence: indexes top row first, and its palette.
struct Picture {
  int width = 0;
  int height = 0;
  Bytes pixels;
  FlcPalette palette{};
  // The rows point into `pixels` and step by the width, with no padding. They hold while this
  // picture lives and its `pixels` is not resized.
  IndexedRows Rows() const { return IndexedRows{pixels.data(), width, width, height}; }
};

// Entry i is (i, i, i), so an index shows as its own value in all three channels.
FlcPalette GreyPalette() {
  FlcPalette palette{};
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
  return palette;
}

// ---------------------------------------------------------------------------
// The decoder of this test, from the format.

std::uint32_t U16(const Bytes& b, std::size_t at) {
  // Every read goes through this check or the one in U8, so a truncated file ends in a thrown
  // string, which Decode turns into a test failure.
  if (at + 2 > b.size()) throw std::string("read past the end at ") + std::to_string(at);
  return b[at] | b[at + 1] << 8;
}
// Low word first; the two U16 calls between them check all four bytes.
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
std::uint8_t U8(const Bytes& b, std::size_t at) {
  if (at >= b.size()) throw std::string("read past the end at ") + std::to_string(at);
  return b[at];
}

// `shown`, `frameOffsets` and `chunkTypes` share one index, the frame's place in the file. The
// three counters at the end run over the whole file, ring frame included.
struct DecodedFlc {
  std::uint32_t fileSize = 0, speed = 0, oframe1 = 0, oframe2 = 0;
  int frames = 0, width = 0, height = 0, depth = 0, aspectX = 0, aspectY = 0;
  std::vector<Picture> shown;  // every frame decoded, the ring frame last
  std::vector<std::size_t> frameOffsets;
  std::vector<std::vector<int>> chunkTypes;  // of each frame
  int lastPixelOpcodes = 0;
  int lineSkipWords = 0;
  int mostBytRunPackets = 0;
};

// `at` is the first byte after the chunk's 6-byte header and `end` the first byte past the chunk.
// The picture is changed in place: what a chunk does not name keeps its value from the frame
// before, which is what delta chunks build on.
void DecodeChunk(const Bytes& b, std::size_t at, std::size_t end, int type, Picture& picture, DecodedFlc& out) {
  const int w = picture.width, h = picture.height;
  auto put = [&](int x, int y, std::uint8_t value) {
    // Without this check a packet that runs past the right edge would write into the next line and
    // could go unnoticed.
    if (x < 0 || x >= w || y < 0 || y >= h)
      throw std::string("pixel outside the picture: chunk ") + std::to_string(type) + " at " + std::to_string(x) +
          ", " + std::to_string(y);
    picture.pixels[static_cast<std::size_t>(y) * w + x] = value;
  };
  switch (type) {
    case kFliColor256: {
      const std::uint32_t packets = U16(b, at);
      at += 2;
      int index = 0;
      for (std::uint32_t p = 0; p < packets; ++p) {
        // The skip counts from the entry after the last one written: after skip 5 and one colour
        // the index is 6, and a skip of 249 then reaches entry 255.
        index += U8(b, at++);
        int count = U8(b, at++);
        // A byte cannot hold 256, so 0 stands for a whole palette.
        if (count == 0) count = 256;
        for (int i = 0; i < count; ++i, ++index) {
          if (index > 255) throw std::string("colour index past 255");
          for (int c = 0; c < 3; ++c) picture.palette[3 * index + c] = U8(b, at++);
        }
      }
      break;
    }
    case kFliByteRun:
      for (int y = 0; y < h; ++y) {
        const int packets = U8(b, at++);
        out.mostBytRunPackets = std::max(out.mostBytRunPackets, packets);
        int x = 0;
        for (int p = 0; p < packets; ++p) {
          // A positive count repeats one byte, a negative one copies that many: 0xFC is -4, so
          // four pixels follow. DELTA_FLC below uses the signs the other way round.
          const int count = static_cast<std::int8_t>(U8(b, at++));
          if (count > 0) {
            const std::uint8_t value = U8(b, at++);
            for (int i = 0; i < count; ++i) put(x++, y, value);
          } else {
            for (int i = 0; i < -count; ++i) put(x++, y, U8(b, at++));
          }
        }
        // Catches lines that end short; `put` has already refused those that run long.
        if (x != w) throw std::string("BYTE_RUN line ") + std::to_string(y) + " fills " + std::to_string(x);
      }
      break;
    case kFliCopy:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(x, y, U8(b, at++));
      break;
    case kFliDeltaFlc: {
      // This counts the lines that carry a packet count. Skip words and last-pixel words do not
      // lower it, so the loop may read more words than `lines`.
      int lines = static_cast<int>(U16(b, at));
      at += 2;
      int y = 0;
      while (lines > 0) {
        const std::uint32_t word = U16(b, at);
        at += 2;
        if ((word & 0xC000) == 0xC000) {
          // The word is a negative 16-bit number of lines: 0xFFFE gives 0x10000 - 0xFFFE = 2 lines
          // down.
          y += 0x10000 - static_cast<int>(word);
          ++out.lineSkipWords;
          continue;
        }
        if ((word & 0xC000) == 0x8000) {
          // `y` stays where it is, because the packet count of the same line still has to follow,
          // even if it is 0.
          put(w - 1, y, static_cast<std::uint8_t>(word & 0xFF));
          ++out.lastPixelOpcodes;
          continue;
        }
        // What remains here is the pattern 0x4000; with both top bits clear the word is a packet
        // count.
        if ((word & 0xC000) != 0) throw std::string("undefined DELTA_FLC opcode");
        int x = 0;
        for (std::uint32_t p = 0; p < word; ++p) {
          // The skip is in pixels but the count is in pairs of pixels, so a positive count of 3
          // copies 6 bytes and a count of -3 repeats one pair three times. An odd last column
          // therefore needs the last-pixel word.
          x += U8(b, at++);
          const int count = static_cast<std::int8_t>(U8(b, at++));
          if (count > 0) {
            for (int i = 0; i < 2 * count; ++i) put(x++, y, U8(b, at++));
          } else if (count < 0) {
            const std::uint8_t lo = U8(b, at++), hi = U8(b, at++);
            for (int i = 0; i < -count; ++i) {
              put(x++, y, lo);
              put(x++, y, hi);
            }
          }
        }
        // A line of 0 packets is used up like any other; without that a line whose sole change is
        // its last pixel could not end.
        ++y;
        --lines;
      }
      break;
    }
    default: throw std::string("chunk type ") + std::to_string(type);
  }
  // Reads are bounded by the file, not by the chunk, so a packet that strays into the next chunk
  // is noticed here. Ending early is accepted, which leaves room for a padding byte.
  if (at > end) throw std::string("chunk data past its size");
}

DecodedFlc DecodeFlc(const Bytes& b) {
  DecodedFlc out;
  if (U16(b, 4) != 0xAF12) throw std::string("not an FLC");
  out.fileSize = U32(b, 0);
  out.frames = static_cast<int>(U16(b, 6));
  out.width = static_cast<int>(U16(b, 8));
  out.height = static_cast<int>(U16(b, 10));
  out.depth = static_cast<int>(U16(b, 12));
  out.speed = U32(b, 16);
  out.aspectX = static_cast<int>(U16(b, 38));
  out.aspectY = static_cast<int>(U16(b, 40));
  out.oframe1 = U32(b, 80);
  out.oframe2 = U32(b, 84);
  Picture picture;
  picture.width = out.width;
  picture.height = out.height;
  // One canvas serves all the frames; each frame draws over what the one before left.
  picture.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  std::size_t at = 128;
  while (at < b.size()) {
    const std::uint32_t size = U32(b, at);
    if (U16(b, at + 4) != 0xF1FA) throw std::string("frame magic");
    // A size of 0 would keep `at` in place and loop forever, so anything below the 16-byte frame
    // header is refused.
    if (size < 16 || at + size > b.size()) throw std::string("frame size");
    out.frameOffsets.push_back(at);
    const int chunks = static_cast<int>(U16(b, at + 6));
    std::size_t c = at + 16;
    out.chunkTypes.emplace_back();
    for (int i = 0; i < chunks; ++i) {
      const std::uint32_t chunkSize = U32(b, c);
      const int type = static_cast<int>(U16(b, c + 4));
      if (chunkSize < 6 || c + chunkSize > at + size) throw std::string("chunk size");
      if (chunkSize % 2 != 0) throw std::string("odd chunk size");
      out.chunkTypes.back().push_back(type);
      // Adds the frame number to the reason. `shown` grows after a frame's last chunk, so its size
      // is the index of the frame being read.
      try {
        DecodeChunk(b, c + 6, c + chunkSize, type, picture, out);
      } catch (const std::string& why) {
        throw "frame " + std::to_string(out.shown.size()) + ": " + why;
      }
      c += chunkSize;
    }
    // The sizes must add up exactly: a frame without chunks is 16 bytes, no more.
    if (c != at + size) throw std::string("frame size is not its chunks' sizes");
    // A copy of the canvas, so a frame without chunks repeats the picture before it.
    out.shown.push_back(picture);
    at += size;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files of the coder's frames.

Bytes WriteFlc(const std::vector<Picture>& pictures, std::uint32_t speed = 40) {
  // These rows borrow the pixels of `pictures`, which outlives the call to the coder.
  std::vector<IndexedRows> rows;
  std::vector<FlcPalette> palettes;
  for (const Picture& p : pictures) {
    rows.push_back(p.Rows());
    palettes.push_back(p.palette);
  }
  return EncodeFlcAnimation(rows, palettes, speed);
}

// A gradient with a square that moves and a bar that grows, frame `n`; odd
// sizes and edges included.
Picture Scene(int width, int height, int n) {
  Picture p;
  p.width = width;
  p.height = height;
  p.palette = GreyPalette();
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The cast wraps on large pictures, so the gradient starts again at 0 after 255. Along a
      // line it gives runs of four equal pixels.
      std::uint8_t v = static_cast<std::uint8_t>((x + 2 * y) / 4);
      // The order of these rules matters, as the later ones win. In a 1 x 1 picture the pixel is
      // 200 in frame 0, then 13, 26 and so on from the last-column rule, so even that size changes
      // with every frame.
      if (x >= 7 * n && x < 7 * n + 20 && y >= 3 * n && y < 3 * n + 15) v = static_cast<std::uint8_t>(200 + n);
      if (y == height - 1 && x < 11 * n) v = 255;
      if (x == width - 1 && y < 5 * n) v = static_cast<std::uint8_t>(n * 13);  // the last column
      p.pixels[static_cast<std::size_t>(y) * width + x] = v;
    }
  return p;
}

std::vector<Picture> Sequence(int width, int height, int count) {
  std::vector<Picture> pictures;
  for (int n = 0; n < count; ++n) pictures.push_back(Scene(width, height, n));
  return pictures;
}

void ExpectShows(const DecodedFlc& decoded, const std::vector<Picture>& pictures) {
  // Stops before the indexing below. It also fails for the empty result Decode gives after an
  // error, as a sequence of n pictures must show n + 1 frames.
  ASSERT_EQ(decoded.shown.size(), pictures.size() + 1);
  for (std::size_t i = 0; i <= pictures.size(); ++i) {
    // The modulo maps the ring frame, one past the last picture, back to picture 0.
    const Picture& want = pictures[i % pictures.size()];
    EXPECT_TRUE(decoded.shown[i].pixels == want.pixels) << "frame " << i;
    EXPECT_TRUE(decoded.shown[i].palette == want.palette) << "colours of frame " << i;
  }
}

// An unreadable file becomes a failure of the running test and an empty result, not an exception
// that leaves the test body.
DecodedFlc Decode(const Bytes& file) {
  try {
    return DecodeFlc(file);
  } catch (const std::string& why) {
    ADD_FAILURE() << why;
    return {};
  }
}

TEST(FlcChunks, HeaderHoldsWhatEveryReaderReads) {
  const std::vector<Picture> pictures = Sequence(33, 9, 3);
  const Bytes file = WriteFlc(pictures, 83);
  const DecodedFlc d = Decode(file);
  EXPECT_EQ(d.fileSize, file.size());
  // The ring frame is in the file but not in this count; the four offsets below include it.
  EXPECT_EQ(d.frames, 3);
  EXPECT_EQ(d.width, 33);
  EXPECT_EQ(d.height, 9);
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(U16(file, 14), 3u);  // flags
  EXPECT_EQ(d.speed, 83u);
  EXPECT_EQ(d.aspectX, 1);
  EXPECT_EQ(d.aspectY, 1);
  ASSERT_EQ(d.frameOffsets.size(), 4u);
  EXPECT_EQ(d.oframe1, d.frameOffsets[0]);
  // A looping player goes on from the second frame after the ring frame, which already shows the
  // first picture.
  EXPECT_EQ(d.oframe2, d.frameOffsets[1]);
  ASSERT_FALSE(d.chunkTypes.empty());
  EXPECT_EQ(d.chunkTypes[0], (std::vector<int>{kFliColor256, kFliByteRun}));
  EXPECT_EQ(d.chunkTypes[1], std::vector<int>{kFliDeltaFlc});
}

TEST(FlcChunks, SequencesOfManySizesDecodeToTheirPictures) {
  // Width 127 is the longest run of one BYTE_RUN packet. At 600 the changed last column lies over
  // 500 pixels right of the square, farther than the 255 of one skip byte.
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {2, 1}, {3, 2}, {320, 200}, {321, 75}, {127, 3}, {255, 4}, {600, 30}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const std::vector<Picture> pictures = Sequence(size.width, size.height, 5);
    ExpectShows(Decode(WriteFlc(pictures)), pictures);
  }
}

TEST(FlcChunks, OddWidthsChangeTheirLastColumnThroughTheLastPixelOpcode) {
  std::vector<Picture> pictures = {Scene(21, 6, 0), Scene(21, 6, 0)};
  pictures[1].pixels[2 * 21 + 20] = 77;  // only the last pixel of line 2
  const Bytes file = WriteFlc(pictures);
  const DecodedFlc d = Decode(file);
  ExpectShows(d, pictures);
  EXPECT_EQ(d.lastPixelOpcodes, 2);  // there and back in the ring frame
  // Two line skips, the last-pixel word and a line of no packets.
  const std::size_t second = d.frameOffsets[1];
  // 30 bytes: the frame header, the chunk header, the line count and three words.
  EXPECT_EQ(U32(file, second), 16u + 6 + 2 + 2 + 2 + 2);
  EXPECT_EQ(U16(file, second + 16 + 6), 1u);       // one line carries data
  EXPECT_EQ(U16(file, second + 16 + 8), 0xFFFEu);  // skip two lines
  EXPECT_EQ(U16(file, second + 16 + 10), 0x8000u | 77);
  EXPECT_EQ(U16(file, second + 16 + 12), 0u);
}

TEST(FlcChunks, HeldPicturesAreFramesWithoutChunks) {
  std::vector<Picture> pictures = {Scene(40, 10, 1), Scene(40, 10, 1), Scene(40, 10, 2)};
  const DecodedFlc d = Decode(WriteFlc(pictures));
  ExpectShows(d, pictures);
  ASSERT_EQ(d.frameOffsets.size(), 4u);
  // The frame header alone.
  EXPECT_EQ(d.frameOffsets[2] - d.frameOffsets[1], 16u);
  EXPECT_TRUE(d.chunkTypes[1].empty());
}

TEST(FlcChunks, APaletteChangeWritesOnlyTheColoursThatChanged) {
  std::vector<Picture> pictures = {Scene(16, 4, 0), Scene(16, 4, 0), Scene(16, 4, 0)};
  pictures[1].palette[3 * 5] = 1;        // entry 5
  pictures[1].palette[3 * 255 + 2] = 9;  // entry 255
  // With the same palette as the picture before, the third frame needs no colour chunk; the ring
  // frame has to bring back both colours and pixel.
  pictures[2].palette = pictures[1].palette;
  pictures[2].pixels[3] = 5;
  const Bytes file = WriteFlc(pictures);
  const DecodedFlc d = Decode(file);
  ExpectShows(d, pictures);
  ASSERT_EQ(d.chunkTypes.size(), 4u);
  EXPECT_EQ(d.chunkTypes[1], std::vector<int>{kFliColor256});
  EXPECT_EQ(d.chunkTypes[2], std::vector<int>{kFliDeltaFlc});
  EXPECT_EQ(d.chunkTypes[3], (std::vector<int>{kFliColor256, kFliDeltaFlc}));
  // Two packets: skip 5, one colour; skip 249, one colour.
  const std::size_t chunk = d.frameOffsets[1] + 16;
  EXPECT_EQ(U32(file, chunk), 6u + 2 + 2 + 3 + 2 + 3);
  EXPECT_EQ(U16(file, chunk + 6), 2u);
  EXPECT_EQ(U8(file, chunk + 8), 5);
  EXPECT_EQ(U8(file, chunk + 9), 1);
  // The first packet left the index at 6, and 255 - 6 = 249.
  EXPECT_EQ(U8(file, chunk + 13), 249);
}

TEST(FlcChunks, WideLinesStayWithin255BytRunPackets) {
  // Runs of six between single bytes: coded plainly a line of 3000 pixels
  // takes 857 packets.
  Picture p;
  p.width = 3000;
  p.height = 3;
  p.palette = GreyPalette();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.pixels.push_back(static_cast<std::uint8_t>(x % 7 == 6 ? x / 7 + y : 7));
  const DecodedFlc d = Decode(WriteFlc({p}));
  ExpectShows(d, {p});
  EXPECT_EQ(d.chunkTypes[0], (std::vector<int>{kFliColor256, kFliByteRun}));
  EXPECT_LE(d.mostBytRunPackets, 255);
  // Coding the whole line as literals would take about 24 packets, so a count this high shows that
  // most runs were kept.
  EXPECT_GT(d.mostBytRunPackets, 200);  // merged only as far as needed
}

TEST(FlcChunks, ByteRunLinesAreCodedAsTheFormatCountsThem) {
  // 300 pixels split into 127 + 127 + 46. A pair inside a literal stays there, 0xFC being four
  // literal bytes, while a run of three is coded on its own between two literals of one byte,
  // 0xFF.
  const struct {
    const char* what;
    Bytes line;
    Bytes coded;
  } cases[] = {
      {"one colour", Bytes(300, 4), {3, 127, 4, 127, 4, 46, 4}},
      {"short runs stay literal", {1, 2, 2, 3}, {1, 0xFC, 1, 2, 2, 3}},
      {"a run between literals", {1, 5, 5, 5, 2}, {3, 0xFF, 1, 3, 5, 0xFF, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    ASSERT_TRUE(AppendByteRunLine(out, c.line));
    EXPECT_EQ(out, c.coded);
  }
}

// A linear congruential generator on wrapping 32-bit arithmetic, so a seed gives the same picture
// on every machine. The bytes come from bits 16 to 23 because the low bits repeat after short
// periods.
Picture Noise(int width, int height, std::uint32_t seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.palette = GreyPalette();
  for (int i = 0; i < p.width * p.height; ++i) {
    seed = seed * 1103515245 + 12345;
    p.pixels.push_back(static_cast<std::uint8_t>(seed >> 16));
  }
  return p;
}

TEST(FlcChunks, NoiseIsByteRunWhereFfmpegWouldSkipACopy) {
  // A literal line costs 1 + 1 + 30 bytes, about 640 for the picture against 600 for a copy, yet
  // BYTE_RUN is expected. The width here is not a multiple of four; the 64 of the next test is.
  const Picture p = Noise(30, 20, 1), q = Noise(30, 20, 2);
  const DecodedFlc d = Decode(WriteFlc({p, q}));
  ExpectShows(d, {p, q});
  EXPECT_EQ(d.chunkTypes[0], (std::vector<int>{kFliColor256, kFliByteRun}));
  EXPECT_EQ(d.chunkTypes[1], std::vector<int>{kFliByteRun});
}

TEST(FlcChunks, NoiseIsCopiedWhereByteRunsWouldBeLarger) {
  Picture p;
  p.width = 64;
  p.height = 20;
  p.palette = GreyPalette();
  std::uint32_t seed = 1;
  for (int i = 0; i < p.width * p.height; ++i) {
    seed = seed * 1103515245 + 12345;
    p.pixels.push_back(static_cast<std::uint8_t>(seed >> 16));
  }
  Picture q = p;
  // No pixel keeps its value: v * 7 + 1 = v would need 6v to be odd modulo 256. A delta chunk thus
  // finds nothing to skip, and the copy's 1280 bytes beat about 66 a line for byte runs.
  for (std::uint8_t& v : q.pixels) v = static_cast<std::uint8_t>(v * 7 + 1);
  const DecodedFlc d = Decode(WriteFlc({p, q}));
  ExpectShows(d, {p, q});
  EXPECT_EQ(d.chunkTypes[0], (std::vector<int>{kFliColor256, kFliCopy}));
  EXPECT_EQ(d.chunkTypes[1], std::vector<int>{kFliCopy});
}

TEST(FlcChunks, FrameRatesRoundToTheNearestStep) {
  const struct {
    double fps;
    std::uint32_t flcMs;
    std::uint16_t fliJiffies;
  } cases[] = {{25, 40, 3}, {30, 33, 2},  {29.97, 33, 2},   {12, 83, 6},
               {70, 14, 1}, {1000, 1, 1}, {0.5, 2000, 140}, {0, kFlcDefaultSpeedMs, 2}};
  // The steps are 1000 / fps milliseconds and 70 / fps jiffies: 12 fps gives 83.3 and 5.8, hence
  // 83 and 6. At 1000 fps the jiffies would round to 0 and are held at 1; a rate of 0 gives the
  // defaults.
  for (const auto& c : cases) {
    EXPECT_EQ(FlcSpeedForRate(c.fps), c.flcMs) << c.fps;
    EXPECT_EQ(FliSpeedForRate(c.fps), c.fliJiffies) << c.fps;
  }
}

TEST(FlcChunksWithFfmpeg, FfmpegDecodesEveryFrameAsPacked) {
  REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg is not installed";
  TempFolder folder;
  const struct { int width, height; } sizes[] = {{320, 200}, {640, 480}, {1280, 720}, {321, 201}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    std::vector<Picture> pictures = Sequence(size.width, size.height, 6);
    pictures[3] = pictures[2];           // a held picture
    // Picture 0 draws its square in colour 200, so the ring frame shows the wrong red unless the
    // palette is put back too.
    pictures[4].palette[3 * 200] = 255;  // a colour changes
    pictures[5].palette = pictures[4].palette;
    const std::filesystem::path path = folder / "sequence.flc";
    const Bytes file = WriteFlc(pictures);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before ffmpeg opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::vector<std::vector<std::uint8_t>> frames;
    std::string errors;
    ASSERT_TRUE(DecodeWithFfmpeg(path.string(), size.width, size.height, frames, &errors)) << errors;
    ASSERT_EQ(frames.size(), pictures.size() + 1);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const Picture& want = pictures[f % pictures.size()];
      Bytes rgb;
      // ffmpeg gives three bytes a pixel, so the indexes are looked up in this frame's own palette
      // before comparing.
      for (std::uint8_t index : want.pixels)
        for (int c = 0; c < 3; ++c) rgb.push_back(want.palette[3 * index + c]);
      // Debian's ffmpeg (5.1) stores the last-pixel opcode's pixel one past
      // the end of the line, in its row padding: the last column of an odd
      // width is compared with the format's own decoder above only.
      const int compared = size.width % 2 != 0 ? size.width - 1 : size.width;
      // `differ` counts bytes, while `firstDiffer` keeps the pixel of the first one, which the
      // message splits into column and row.
      std::size_t differ = 0, firstDiffer = 0;
      for (std::size_t i = 0; i < rgb.size(); ++i)
        if (static_cast<int>(i / 3 % size.width) < compared && rgb[i] != frames[f][i] && differ++ == 0)
          firstDiffer = i / 3;
      EXPECT_EQ(differ, 0u) << "frame " << f << " first at " << firstDiffer % size.width << ", "
                            << firstDiffer / size.width;
    }
  }
}

}  // namespace
