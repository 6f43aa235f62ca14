// Pictures of the readers' kinds packed by dlt pack: Targa rows placed as
// their header says, or as the --targa-origin option says.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/image_tools.h"
#include "tests/requirements.h"

namespace {

constexpr int kWidth = 3;
constexpr int kHeight = 2;

// The source picture's red, green and blue, top row first: every pixel a
// colour of its own.
std::vector<std::uint8_t> SourcePixels() {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < kWidth * kHeight; ++i) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(40 * i + 10), 0, 0});
  for (int i = 0; i < kWidth * kHeight; ++i) rgb[3 * i + 1] = static_cast<std::uint8_t>(200 - 30 * i);
  return rgb;
}

// The pixels of a 24-bit BMP as red, green, blue, top row first.
std::vector<std::uint8_t> BmpPixelsTopFirst(const Bytes& bmp) {
  std::vector<std::uint8_t> rgb;
  if (bmp.size() < 54 || GetU16(bmp, 28) != 24) return rgb;
  const std::size_t offset = GetU32(bmp, 10);
  const std::size_t stride = (3 * kWidth + 3) / 4 * 4;
  if (bmp.size() < offset + stride * kHeight) return rgb;
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = offset + stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
      rgb.insert(rgb.end(), {bmp[at + 2], bmp[at + 1], bmp[at]});
    }
  }
  return rgb;
}

std::vector<std::uint8_t> UpsideDown(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> flipped;
  for (int y = kHeight - 1; y >= 0; --y) {
    const auto row = rgb.begin() + 3 * kWidth * y;
    flipped.insert(flipped.end(), row, row + 3 * kWidth);
  }
  return flipped;
}

// ImageMagick 6 stores Targa rows top first and declares the bottom origin:
// its pictures pack right side up with --targa-origin top, upside down by
// the header (the default, and --targa-origin file).
TEST(DltPackTarga, RowsFollowTheHeaderOrTheFirstStoredRowWithTheOption) {
  const std::optional<std::string> convert = FindTool("convert");
  REQUIRE_OR_SKIP(convert) << "ImageMagick's convert";
  TempFolder folder;
  const std::vector<std::uint8_t> source = SourcePixels();
  Bytes ppm;
  PutText(ppm, "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n");
  PutBytes(ppm, source);
  WriteFile(folder / "source.ppm", ppm);
  ASSERT_EQ(RunTool({*convert, folder / "source.ppm", "-type", "TrueColor", "-compress", "none", folder / "t000.tga"})
                .exitCode,
            0);
  const Bytes targa = ReadFile(folder / "t000.tga");
  ASSERT_GE(targa.size(), 18u + 3 * kWidth * kHeight);
  ASSERT_EQ(targa[17] & 0x30, 0) << "the writer declared another origin";
  // The first stored pixel is the source's top left one (blue, green, red).
  ASSERT_EQ(targa[18 + targa[0] + 2], source[0]) << "the writer stored its rows otherwise";

  struct Case {
    const char* origin;  // nullptr: the default
    bool upright;
  } cases[] = {{nullptr, false}, {"file", false}, {"top", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin ? c.origin : "default");
    const std::string packed = folder / "t.dlt";
    std::vector<std::string> args = {"pack", "--quiet", "--overwrite", "--format", "%03d.tga", "--to", "0"};
    if (c.origin) args.insert(args.end(), {"--targa-origin", c.origin});
    args.insert(args.end(), {folder / "t", packed});
    const ToolRun pack = RunDlt(args);
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    const ToolRun unpack = RunDlt({"unpack", "--quiet", packed, folder / "u"});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    EXPECT_EQ(BmpPixelsTopFirst(ReadFile(folder / "u000.bmp")), c.upright ? source : UpsideDown(source));
  }
  const ToolRun wrong = RunDlt({"pack", "--targa-origin", "left", folder / "t", folder / "w.dlt"});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("--targa-origin must be file or top, not 'left'"), std::string::npos) << wrong.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "w.dlt"));
}

}  // namespace
