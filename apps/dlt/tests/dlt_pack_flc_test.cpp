// dlt pack --type flc and the palettes of true-colour pictures, as a user
// runs them: every FLC decodes in ffmpeg and in our unpack to the pictures
// packed, at the rate asked for; true-colour pictures make FLI, FLC and
// (with --colours 256) 8-bit delta files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/ffmpeg_frames.h"
#include "tests/file_bytes.h"
#include "tests/requirements.h"

namespace {

namespace fs = std::filesystem;

// Reads four bytes, lowest first. The top byte is cast to unsigned before its shift because a
// value of 0x80 or more, promoted to int, would reach the sign bit. There is no bounds check, so
// callers must know that at + 3 lies inside the file.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A 24-bit BMP file whose pixel (x, y from the top) is colour(x, y, n).
template <typename Colour>
void WriteTrueColourPictures(const TempFolder& folder, int count, int width, int height, Colour&& colour) {
  // BMP rows are padded to a multiple of 4 bytes: 13 pixels take 39 bytes and a stride of 40,
  // while 320 pixels take 960 and need no padding.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  for (int n = 0; n < count; ++n) {
    // Zero-filled, so the header fields not set below (compression and colour count among them)
    // and the row padding are already 0.
    Bytes bmp(54 + stride * height, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    for (int i = 0; i < 4; ++i) bmp[2 + i] = static_cast<std::uint8_t>(bmp.size() >> (8 * i));
    // The pixels start after the 14-byte file header and the 40-byte info header.
    bmp[10] = 54;
    bmp[14] = 40;
    // Only the low two bytes of width and height are written, lowest first: 320 is 0x40, 0x01.
    // Sizes must stay below 65536.
    bmp[18] = static_cast<std::uint8_t>(width);
    bmp[19] = static_cast<std::uint8_t>(width >> 8);
    bmp[22] = static_cast<std::uint8_t>(height);
    bmp[23] = static_cast<std::uint8_t>(height >> 8);
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = colour(x, y, n);
        // A positive height means rows stored bottom up, so y = 0 goes to the last row of the
        // file; each pixel is blue, green, red.
        std::uint8_t* p = bmp.data() + 54 + stride * (height - 1 - y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
      }
    char name[32];
    std::snprintf(name, sizeof name, "t%03d.PIC", n);
    WriteFile(folder / name, bmp);
  }
}

// An orange disc on a gradient. Its centre starts at (10, 12) and moves 6 pixels right a picture,
// reaching x = 34 at n = 4. The divisors 319 and 199 fit 320 x 200 only: a larger picture would
// overflow the red and green bytes. The n in the blue term shifts the background slightly too.
std::uint32_t Render(int x, int y, int n) {
  const int dx = x - 10 - 6 * n, dy = y - 12;
  if (dx * dx + dy * dy < 60) return 0xF0'50'20;
  return static_cast<std::uint32_t>((x * 255 / 319) << 16 | (y * 255 / 199) << 8 | ((x + 2 * y + n) / 4 & 0xFF));
}

// Pools the squared error over all the frames into one figure in decibels, rather than averaging a
// figure per frame. Identical input gives 99, which avoids a division by zero. Both arguments need
// at least `frames` frames, and each b[f] must be as long as a[f].
double Psnr(const std::vector<std::vector<std::uint8_t>>& a, const std::vector<std::vector<std::uint8_t>>& b,
            std::size_t frames) {
  double sum = 0, count = 0;
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t i = 0; i < a[f].size(); ++i) {
      const double d = double(a[f][i]) - double(b[f][i]);
      sum += d * d;
      ++count;
    }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / sum);
}

TEST(DltPackFlc, FramesOfAnySizeDecodeInFfmpegToThePicturesAtTheRateAskedFor) {
  REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg";
  for (const auto& size : {std::pair{36, 9}, std::pair{640, 20}}) {
    SCOPED_TRACE(size.first);
    TempFolder folder;
    const std::vector<Bytes> pictures = WriteSequence(folder, "p", 4, size.first, size.second, 8);
    const std::string packed = folder / "anim.flc";
    ToolRun pack = RunDlt({"pack", "--quiet", "--type", "flc", "--fps", "25", "--to", "3", folder / "p", packed});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    const Bytes file = ReadFile(packed);
    // Stops here on a file shorter than the 128-byte header, since the reads below check no
    // bounds.
    ASSERT_GE(file.size(), 128u);
    EXPECT_EQ(U32At(file, 0), file.size());
    EXPECT_EQ(file[4] | file[5] << 8, 0xAF12);
    EXPECT_EQ(file[6] | file[7] << 8, 4);                 // pictures
    EXPECT_EQ(file[8] | file[9] << 8, size.first);        // width
    // The header holds the delay in milliseconds: 1000 / 25 = 40.
    EXPECT_EQ(U32At(file, 16), 40u);                      // 25 frames a second
    EXPECT_EQ(U32At(file, 80), 128u);                     // the first frame
    // A frame begins with its own size, so the second starts at 128 plus the value read there.
    EXPECT_EQ(U32At(file, 84), 128u + U32At(file, 128));  // the second
    // ffmpeg's frames against our unpack's, the ring frame last.
    ToolRun unpack = RunDlt({"unpack", "--quiet", "--format", "%03d.bmp", packed, folder / "u"});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    std::vector<std::vector<std::uint8_t>> theirs;
    std::string errors;
    ASSERT_TRUE(DecodeWithFfmpeg(packed, size.first, size.second, theirs, &errors)) << errors;
    // The header counts 4 pictures, but ffmpeg also returns the ring frame, which leads back to
    // the first.
    ASSERT_EQ(theirs.size(), 5u);
    EXPECT_EQ(theirs.back(), theirs.front());
    for (int k = 0; k < 4; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "u%03d.bmp", k);
      std::vector<std::vector<std::uint8_t>> ours;
      // The unpacked BMP goes through ffmpeg as well, so both sides are compared in the same pixel
      // layout.
      ASSERT_TRUE(DecodeWithFfmpeg(folder / name, size.first, size.second, ours, &errors)) << errors;
      ASSERT_EQ(ours.size(), 1u);
      EXPECT_EQ(ours[0], theirs[k]) << "frame " << k;
    }
    // and the pictures themselves: the unpacked frames are the pictures.
    std::vector<std::vector<std::uint8_t>> first;
    ASSERT_TRUE(DecodeWithFfmpeg(folder / "p000.PIC", size.first, size.second, first, &errors)) << errors;
    EXPECT_EQ(first[0], theirs[0]);
  }
}

TEST(DltPackFlc, TrueColourPicturesGetAPaletteForFliFlcAndDeltaFiles) {
  REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg";
  TempFolder folder;
  WriteTrueColourPictures(folder, 5, 320, 200, Render);
  std::vector<std::vector<std::uint8_t>> pictures;
  std::string errors;
  // The reference frames are the source pictures as ffmpeg decodes them, before any palette is
  // applied.
  for (int n = 0; n < 5; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "t%03d.PIC", n);
    std::vector<std::vector<std::uint8_t>> one;
    ASSERT_TRUE(DecodeWithFfmpeg(folder / name, 320, 200, one, &errors)) << errors;
    pictures.push_back(one[0]);
  }
  for (const char* type : {"flc", "fli"}) {
    for (const char* dither : {"none", "fs"}) {
      SCOPED_TRACE(std::string(type) + " " + dither);
      // Both dither settings write to the same path, hence --overwrite in the pack.
      const std::string packed = folder / (std::string("anim.") + type);
      ToolRun pack = RunDlt(
          {"pack", "--quiet", "--overwrite", "--type", type, "--dither", dither, "--to", "4", folder / "t", packed});
      ASSERT_EQ(pack.exitCode, 0) << pack.err;
      std::vector<std::vector<std::uint8_t>> theirs;
      ASSERT_TRUE(DecodeWithFfmpeg(packed, 320, 200, theirs, &errors)) << errors;
      ASSERT_EQ(theirs.size(), 6u);
      // FLI colours have 6 bits; either way well above a wrong remap.
      EXPECT_GT(Psnr(theirs, pictures, 5), 30.0);
    }
  }
  const std::string packed = folder / "anim.dlt";
  ToolRun deep = RunDlt({"pack", "--quiet", "--type", "word", "--to", "4", folder / "t", packed});
  ASSERT_EQ(deep.exitCode, 0) << deep.err;
  ToolRun info = RunDlt({"info", "--json", packed});
  EXPECT_NE(info.out.find("24"), std::string::npos);
  ToolRun eight = RunDlt(
      {"pack", "--quiet", "--overwrite", "--colours", "256", "--type", "word", "--to", "4", folder / "t", packed});
  ASSERT_EQ(eight.exitCode, 0) << eight.err;
  // An 8-bit delta file: a key frame of a byte a pixel, not three.
  EXPECT_LT(ReadFile(packed).size(), 320u * 200 * 2);
  // A colour count of 16 is refused with exit code 2, not the 1 of a pack that fails while
  // running.
  ToolRun bad = RunDlt({"pack", "--quiet", "--colours", "16", folder / "t", folder / "x.dlt"});
  EXPECT_EQ(bad.exitCode, 2);
}

}  // namespace
