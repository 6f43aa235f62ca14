// The PCX reader's inner loops, every form this machine runs, against a
// byte-by-byte reference of the run-length scheme, and the reader on
// pictures whose runs cross scan lines and the steps of its line buffer.
#include "resio/pcx_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "resio/pcx_reader.h"
#include "resio/tests/picture_fixtures.h"

using namespace picture_test;

namespace {

using Random = std::mt19937;

// The scheme as the format states it, one byte at a time.
struct ReferenceRuns {
  const Bytes& data;
  std::size_t at = 0;
  std::uint8_t value = 0;
  std::size_t left = 0;

  bool Fill(Bytes& out) {
    std::size_t done = 0;
    for (; done < out.size() && left > 0; --left) out[done++] = value;
    while (done < out.size() && at < data.size()) {
      const std::uint8_t byte = data[at++];
      if (byte < 0xC0) {
        out[done++] = byte;
        continue;
      }
      if (at == data.size()) break;
      value = data[at++];
      left = byte & 0x3F;
      for (; done < out.size() && left > 0; --left) out[done++] = value;
    }
    return done == out.size();
  }
};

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

TEST(PcxDecode, EveryFormDecodesLineAfterLineAsTheReference) {
  Random random(1313);
  const Kind kinds[] = {Kind::kLiterals, Kind::kEscapes,   Kind::kShortRuns,
                        Kind::kLongRuns, Kind::kEmptyRuns, Kind::kMixed};
  // Line lengths around the bulk decoder's slack, block and input sizes.
  const std::size_t lengths[] = {1, 2, 15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 200, 1000, 2100, 5000};
  for (const PcxKernels& form : RunnablePcxKernels()) {
    for (Kind kind : kinds) {
      for (std::size_t length : lengths) {
        SCOPED_TRACE(std::string(form.name) + ", " + KindName(kind) + ", lines of " + std::to_string(length));
        // Enough codes for a few lines, and then the data ends part-way
        // through a line: the last call fails as the reference does.
        const Bytes data = RandomRuns(random, kind, 3 * length + random() % 64);
        ReferenceRuns reference{data};
        PcxRunInput input;
        input.next = data.data();
        input.end = data.data() + data.size();
        for (int line = 0; line < 400; ++line) {
          Bytes expected(length);
          const bool filled = reference.Fill(expected);
          // The output has exactly the line's size, so that the sanitizer
          // builds catch a store past it.
          Bytes got(length, 0xA5);
          ASSERT_EQ(DecodePcxRuns(input, got.data(), length, form.decode), filled) << "line " << line;
          if (!filled) break;
          ASSERT_EQ(got, expected) << "line " << line;
          ASSERT_EQ(input.next - data.data(), static_cast<std::ptrdiff_t>(reference.at)) << "line " << line;
          ASSERT_EQ(input.runLeft, reference.left) << "line " << line;
          if (input.runLeft) {
            ASSERT_EQ(input.runValue, reference.value) << "line " << line;
          }
        }
      }
    }
  }
}

// Stretches of high bytes decide which bytes are codes: a code whose value
// is itself high, codes across the ends of the 64-byte blocks, and a code
// as the very last byte of the data.
TEST(PcxDecode, HighValuesAndCodesAtBlockEnds) {
  Random random(7);
  for (const PcxKernels& form : RunnablePcxKernels()) {
    for (std::size_t shift = 0; shift < 130; ++shift) {
      SCOPED_TRACE(std::string(form.name) + ", shifted by " + std::to_string(shift));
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
      std::size_t produced = 0;
      ReferenceRuns counting{data};
      for (Bytes one(1); counting.Fill(one);) ++produced;
      Bytes expected(produced);
      ReferenceRuns reference{data};
      ASSERT_TRUE(reference.Fill(expected));
      // All of it in one call, then one byte more fails.
      PcxRunInput input;
      input.next = data.data();
      input.end = data.data() + data.size();
      Bytes got(produced);
      ASSERT_TRUE(DecodePcxRuns(input, got.data(), produced, form.decode));
      EXPECT_EQ(got, expected);
      std::uint8_t more = 0;
      EXPECT_FALSE(DecodePcxRuns(input, &more, 1, form.decode));
    }
  }
}

TEST(PcxDecode, EveryFormSpreadsTwoBitPixelsAsThePlainOne) {
  Random random(2);
  const std::uint8_t known[] = {0x1B, 0xE4};
  const Bytes knownPixels = {0, 1, 2, 3, 3, 2, 1, 0};
  for (const PcxKernels& form : RunnablePcxKernels()) {
    SCOPED_TRACE(form.name);
    Bytes pixels(8);
    form.spread(pixels.data(), known, 2);
    EXPECT_EQ(pixels, knownPixels);
    for (std::size_t bytes = 0; bytes < 70; ++bytes) {
      Bytes packed(bytes);
      for (auto& b : packed) b = static_cast<std::uint8_t>(random());
      Bytes expected(4 * bytes), got(4 * bytes);
      RunnablePcxKernels().front().spread(expected.data(), packed.data(), bytes);
      form.spread(got.data(), packed.data(), bytes);
      EXPECT_EQ(got, expected) << bytes << " bytes";
    }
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
    ReferenceRuns reference{s.data};
    ASSERT_TRUE(reference.Fill(expected));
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
