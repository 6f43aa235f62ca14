// The PCX reader's inner loops: the plain forms on hand-made data, every
// vector form this machine runs against the plain ones, and the reader on
// pictures whose runs cross scan lines and the steps of its line buffer.
#include "resio/pcx_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "resio/pcx_reader.h"
#include "resio/tests/picture_fixtures.h"
#include "resio/tests/reader_kernel_levels.h"

using namespace picture_test;

namespace {

using Random = std::mt19937;

// The bytes a run decoding of `data` gives, `length` a call, until the data
// ends part-way through a call; each call's input after it.
struct DecodedLines {
  std::vector<Bytes> lines;
  std::vector<PcxRunInput> inputs;
  bool endedShort = false;
};

// Bytes after each line that no form may write.
constexpr std::size_t kGuard = 48;
constexpr std::uint8_t kGuardByte = 0xA5;

DecodedLines DecodeLines(PcxRunDecode decode, const Bytes& data, std::size_t length, int most) {
  DecodedLines decoded;
  PcxRunInput input;
  input.next = data.data();
  input.end = data.data() + data.size();
  for (int line = 0; line < most; ++line) {
    Bytes got(length + kGuard, kGuardByte);
    const bool filled = decode(input, got.data(), length);
    EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(length), got.end()), Bytes(kGuard, kGuardByte))
        << "written past line " << line;
    got.resize(length);
    decoded.inputs.push_back(input);
    if (!filled) {
      decoded.endedShort = true;
      break;
    }
    decoded.lines.push_back(got);
  }
  return decoded;
}

using PcxForms = KernelLevelTest;
VORK_AT_EVERY_KERNEL_LEVEL(PcxForms);

// The scheme on data made by hand: data bytes, a run, a run of one holding
// a byte of 0xC0 and above, a run of nothing, a run cut by the end of a
// line and carried into the next, and a code without its value at the end.
TEST_P(PcxForms, DecodeHandMadeRuns) {
  const Bytes data = {0x01, 0xBF, 0xC4, 0x07, 0xC1, 0xC9, 0xC0, 0x55, 0x02, 0xC5, 0x33, 0x44, 0xC2};
  const DecodedLines decoded = DecodeLines(GetParam().decodePcxRuns, data, 4, 10);
  ASSERT_EQ(decoded.lines.size(), 3u);
  EXPECT_EQ(decoded.lines[0], (Bytes{0x01, 0xBF, 0x07, 0x07}));
  EXPECT_EQ(decoded.lines[1], (Bytes{0x07, 0x07, 0xC9, 0x02}));
  EXPECT_EQ(decoded.inputs[1].runLeft, 0u);
  EXPECT_EQ(decoded.lines[2], (Bytes{0x33, 0x33, 0x33, 0x33}));
  EXPECT_EQ(decoded.inputs[2].runLeft, 1u);
  EXPECT_EQ(decoded.inputs[2].runValue, 0x33);
  // The last line gets the run's rest and the data byte; the lone code at
  // the end gives nothing.
  EXPECT_TRUE(decoded.endedShort);
  EXPECT_EQ(decoded.inputs.back().next, data.data() + data.size());
}

// Run-length data of one kind: plain data bytes, escaped bytes (runs of
// one, as encoders store bytes of 0xC0 and above), short or long runs,
// runs of nothing, or all of these mixed.
enum class Kind { kLiterals, kEscapes, kShortRuns, kLongRuns, kEmptyRuns, kMixed };

Bytes RandomRuns(Random& random, Kind kind, std::size_t codes) {
  Bytes data;
  for (std::size_t i = 0; i < codes; ++i) {
    Kind here = kind;
    if (kind == Kind::kMixed) here = static_cast<Kind>(random() % 5);
    const auto value = static_cast<std::uint8_t>(random());
    switch (here) {
      case Kind::kLiterals: data.push_back(static_cast<std::uint8_t>(random() % 0xC0)); break;
      case Kind::kEscapes: data.insert(data.end(), {0xC1, value}); break;
      case Kind::kShortRuns:
        data.insert(data.end(), {static_cast<std::uint8_t>(0xC0 | (2 + random() % 15)), value});
        break;
      case Kind::kLongRuns:
        data.insert(data.end(), {static_cast<std::uint8_t>(0xC0 | (17 + random() % 47)), value});
        break;
      default: data.insert(data.end(), {0xC0, value}); break;
    }
  }
  return data;
}

const char* KindName(Kind kind) {
  static const char* const names[] = {"literals", "escapes", "short runs", "long runs", "empty runs", "mixed"};
  return names[static_cast<int>(kind)];
}

// Line after line as the plain form: the bytes, where the data stands and
// the run carried into the next line.
TEST_P(PcxForms, DecodeLineAfterLineAsThePlainForm) {
  Random random(1313);
  const Kind kinds[] = {Kind::kLiterals, Kind::kEscapes,   Kind::kShortRuns,
                        Kind::kLongRuns, Kind::kEmptyRuns, Kind::kMixed};
  // Line lengths around the bulk decoder's slack, block and input sizes.
  const std::size_t lengths[] = {1, 2, 15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 200, 1000, 2100, 5000};
  for (Kind kind : kinds) {
    for (std::size_t length : lengths) {
      SCOPED_TRACE(std::string(KindName(kind)) + ", lines of " + std::to_string(length));
      // Enough codes for a few lines, and then the data ends part-way
      // through a line: the last call fails as the plain one does.
      const Bytes data = RandomRuns(random, kind, 3 * length + random() % 64);
      const DecodedLines expected = DecodeLines(DecodePcxRunsPlain, data, length, 400);
      const DecodedLines got = DecodeLines(GetParam().decodePcxRuns, data, length, 400);
      ASSERT_EQ(got.endedShort, expected.endedShort);
      ASSERT_EQ(got.lines.size(), expected.lines.size());
      for (std::size_t line = 0; line < got.lines.size(); ++line) {
        ASSERT_EQ(got.lines[line], expected.lines[line]) << "line " << line;
        const PcxRunInput &was = expected.inputs[line], &is = got.inputs[line];
        ASSERT_EQ(is.next, was.next) << "line " << line;
        ASSERT_EQ(is.runLeft, was.runLeft) << "line " << line;
        if (is.runLeft) {
          ASSERT_EQ(is.runValue, was.runValue) << "line " << line;
        }
      }
    }
  }
}

// Stretches of high bytes decide which bytes are codes: a code whose value
// is itself high, codes across the ends of the 64-byte blocks, and a code
// as the very last byte of the data.
TEST_P(PcxForms, DecodeHighValuesAndCodesAtBlockEnds) {
  Random random(7);
  for (std::size_t shift = 0; shift < 130; ++shift) {
    SCOPED_TRACE("shifted by " + std::to_string(shift));
    Bytes data(shift, 0x11);
    for (int i = 0; i < 100; ++i) {
      const int pick = static_cast<int>(random() % 4);
      if (pick == 0) data.insert(data.end(), {0xC3, 0xFF});
      if (pick == 1) data.insert(data.end(), {0xC1, 0xC1, 0xC2, 0xC0});
      if (pick == 2) data.insert(data.end(), {0xC0, 0xC5});
      if (pick == 3) data.push_back(static_cast<std::uint8_t>(random() % 0xC0));
    }
    data.push_back(0xC4);  // a code without its value
    // What the data yields, a byte at a time.
    const DecodedLines bytes = DecodeLines(DecodePcxRunsPlain, data, 1, 1 << 20);
    Bytes expected;
    for (const Bytes& one : bytes.lines) expected.push_back(one[0]);
    // All of it in one call, then one byte more fails.
    PcxRunInput input;
    input.next = data.data();
    input.end = data.data() + data.size();
    Bytes got(expected.size());
    ASSERT_TRUE(GetParam().decodePcxRuns(input, got.data(), got.size()));
    EXPECT_EQ(got, expected);
    std::uint8_t more = 0;
    EXPECT_FALSE(GetParam().decodePcxRuns(input, &more, 1));
  }
}

TEST_P(PcxForms, SpreadTwoBitPixelsAsThePlainForm) {
  Random random(2);
  const std::uint8_t known[] = {0x1B, 0xE4};
  const Bytes knownPixels = {0, 1, 2, 3, 3, 2, 1, 0};
  Bytes pixels(8);
  GetParam().spreadTwoBits(pixels.data(), known, 2);
  EXPECT_EQ(pixels, knownPixels);
  for (std::size_t bytes = 0; bytes < 70; ++bytes) {
    Bytes packed(bytes);
    for (auto& b : packed) b = static_cast<std::uint8_t>(random());
    Bytes expected(4 * bytes + kGuard, kGuardByte), got(4 * bytes + kGuard, kGuardByte);
    SpreadTwoBitsPlain(expected.data(), packed.data(), bytes);
    GetParam().spreadTwoBits(got.data(), packed.data(), bytes);
    EXPECT_EQ(got, expected) << bytes << " bytes";
  }
}

// A four-plane picture taller than one step of the line buffer, its data
// encoded as one stream, so that runs cross scan lines and steps.
TEST(PcxDecode, FourPlaneRunsCrossLinesAndLineBufferSteps) {
  const unsigned width = 2001, height = 45;
  const unsigned bytesPerLine = 252;  // (width + 7) / 8 and one byte of padding
  Bytes lines;
  auto value = [](unsigned x, unsigned y) { return (x / 300 + y) & 15; };
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned p = 0; p < 4; ++p) {
      Bytes plane(bytesPerLine, 0);
      plane[bytesPerLine - 1] = 0x5A;  // padding, which the plane rows do not take
      for (unsigned x = 0; x < width; ++x)
        plane[x / 8] |= static_cast<std::uint8_t>(((value(x, y) >> p) & 1) << (7 - x % 8));
      lines.insert(lines.end(), plane.begin(), plane.end());
    }
  }
  PcxLayout s;
  s.bits = 1;
  s.planes = 4;
  s.xmax = width - 1;
  s.ymax = height - 1;
  s.bytesPerLine = bytesPerLine;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t n = 1;
    while (at + n < lines.size() && n < 63 && lines[at + n] == lines[at]) ++n;
    if (n > 1 || lines[at] >= 0xC0) s.data.push_back(static_cast<std::uint8_t>(0xC0 | n));
    s.data.push_back(lines[at]);
    at += n;
  }
  const Bytes file = MakePcx(s);
  PictureHandle owned(AllocateBlock<PictureRecord>(1).release());
  ASSERT_TRUE(owned);
  ASSERT_EQ(LoadPcxFromMemory(file.data(), file.size(), *owned), 1);
  unsigned wrong = 0;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      ColourEntry colour{};
      if (FetchPixel(colour, *owned, static_cast<int>(x), static_cast<int>(y)) != static_cast<int>(value(x, y)))
        ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
  // The padding byte of each plane row stays zero.
  for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(owned->bitmap.planes[p][bytesPerLine - 1], 0) << p;
  // The same data one byte short fails the load.
  const Bytes shortFile(file.begin(), file.begin() + 128 + static_cast<std::ptrdiff_t>(s.data.size()) - 1);
  PictureHandle failed(AllocateBlock<PictureRecord>(1).release());
  ASSERT_TRUE(failed);
  EXPECT_EQ(LoadPcxFromMemory(shortFile.data(), shortFile.size(), *failed), 0);
}

// The block of a one-plane picture is not zero-filled: every byte of it,
// the padding of its lines among them, comes from the data. A block of 0xFF
// bytes of the same size is released just before, so that a missed byte
// shows.
TEST(PcxDecode, OnePlaneBlocksHoldOnlyTheDecodedBytes) {
  Random random(5);
  for (unsigned bits : {1u, 2u, 8u}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    PcxLayout s;
    s.bits = bits;
    s.xmax = 300;
    s.ymax = 199;
    s.bytesPerLine = (bits == 8 ? 301 : bits == 2 ? 76 : 38) + 3;
    s.palette256 = bits == 8;
    s.data = RandomRuns(random, Kind::kMixed, 40000);
    const std::size_t blockSize = std::size_t{s.bytesPerLine} * 200;
    Bytes expected(blockSize);
    PcxRunInput input;
    input.next = s.data.data();
    input.end = s.data.data() + s.data.size();
    ASSERT_TRUE(DecodePcxRunsPlain(input, expected.data(), blockSize));
    const Bytes file = MakePcx(s);
    {
      MemBlock<std::uint8_t> dirty(static_cast<std::uint8_t*>(MemAllocUnfilled(blockSize)));
      ASSERT_TRUE(dirty);
      std::memset(dirty.get(), 0xFF, blockSize);
    }
    PictureHandle picture(AllocateBlock<PictureRecord>(1).release());
    ASSERT_TRUE(picture);
    ASSERT_EQ(LoadPcxFromMemory(file.data(), file.size(), *picture), 1);
    EXPECT_EQ(Bytes(picture->bitmap.planes[0], picture->bitmap.planes[0] + blockSize), expected);
  }
}

}  // namespace
