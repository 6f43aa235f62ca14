// Sequences whose pictures each carry a palette of their own, as ImageMagick
// and netpbm write them when they quantize frame by frame: packed by dlt,
// unpacked again and read back by netpbm's BMP reader, every pixel has the
// peer's own colour where the first picture's palette holds it, and else a
// colour of that palette nearest to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/image_tools.h"
#include "tests/requirements.h"

namespace {

using Colour = std::uint32_t;  // 0xRRGGBB

constexpr int kFrames = 4;

// Frame k of the source sequence, in 24 bits: a dark gradient that shifts
// from frame to frame, so each frame's quantized palette differs, and a
// white and a red square far from it, which every palette holds exactly.
Bytes SourcePpm(int width, int height, int k) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t r = static_cast<std::uint8_t>((x * 120 / width + 17 * k) % 128);
      std::uint8_t g = static_cast<std::uint8_t>(y * 110 / height);
      std::uint8_t b = static_cast<std::uint8_t>(40 + 15 * k);
      const int left = width / 8 + 3 * k;
      if (y >= height / 4 && y < height / 2 && x >= left && x < left + width / 4) r = g = b = 255;
      if (y >= 3 * height / 4 && x < width / 5) r = 255, g = b = 0;
      ppm.insert(ppm.end(), {r, g, b});
    }
  }
  return ppm;
}

struct Quantizer {
  const char* name;
  int colours;
  int bits;  // of the BMP file written
};

// Quantizes one source frame into an uncompressed palette BMP file, with the
// peer's own tools. False after a failed assertion.
bool Quantize(const Quantizer& q, const std::filesystem::path& ppm, const std::filesystem::path& bmp) {
  if (std::string(q.name) == "ImageMagick") {
    const ToolRun run = RunTool({*FindTool("convert"), ppm.string(), "+dither", "-colors", std::to_string(q.colours),
                                 "-compress", "none", "BMP3:" + bmp.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0;
  }
  const ToolRun quantized = RunTool({*FindTool("pnmquant"), std::to_string(q.colours), ppm.string()});
  EXPECT_EQ(quantized.exitCode, 0) << quantized.err;
  const std::filesystem::path few = ppm.string() + ".quantized";
  WriteFile(few, Bytes(quantized.out.begin(), quantized.out.end()));
  const ToolRun written = RunTool({*FindTool("ppmtobmp"), "-bpp", std::to_string(q.bits), few.string()});
  EXPECT_EQ(written.exitCode, 0) << written.err;
  WriteFile(bmp, Bytes(written.out.begin(), written.out.end()));
  return quantized.exitCode == 0 && written.exitCode == 0;
}

// The colour table of a BMP file as a frame holds it: the entries the file
// gives (its colour count, or 2^bits when that is 0), then black.
std::vector<Colour> FramePalette(const Bytes& bmp) {
  const std::uint32_t infoSize = GetU32(bmp, 14);
  const int bits = GetU16(bmp, 28);
  const std::uint32_t entries = 1u << bits;
  std::uint32_t given = GetU32(bmp, 46);
  if (given == 0 || given > entries) given = entries;
  std::vector<Colour> palette(entries, 0);
  for (std::uint32_t i = 0; i < given; ++i) {
    const std::size_t at = 14 + infoSize + 4 * i;
    palette[i] = Colour{bmp[at + 2]} << 16 | Colour{bmp[at + 1]} << 8 | bmp[at];
  }
  return palette;
}

long Distance(Colour a, Colour b) {
  long sum = 0;
  for (int shift : {16, 8, 0}) {
    const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

std::vector<Colour> Pixels(const RgbPicture& picture) {
  std::vector<Colour> pixels;
  for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
    pixels.push_back(Colour{picture.rgb[i]} << 16 | Colour{picture.rgb[i + 1]} << 8 | picture.rgb[i + 2]);
  return pixels;
}

TEST(DltPalettes, PicturesQuantizedFrameByFrameKeepTheirColoursOrTakeTheNearest) {
  struct Case {
    Quantizer quantizer;
    const char* type;
    int width, height;
    Colour mask;  // an FLI file keeps 6 bits of each colour channel
  };
  const Case cases[] = {
      {{"ImageMagick", 16, 4}, "word", 61, 40, 0xFFFFFF}, {{"ImageMagick", 60, 8}, "dword", 64, 48, 0xFFFFFF},
      {{"netpbm", 16, 4}, "byte", 61, 40, 0xFFFFFF},      {{"netpbm", 100, 8}, "word", 64, 48, 0xFFFFFF},
      {{"netpbm", 2, 1}, "dword", 67, 30, 0xFFFFFF},      {{"ImageMagick", 60, 8}, "fli", 320, 200, 0xFCFCFC},
  };
  REQUIRE_OR_SKIP(FindTool("convert")) << "ImageMagick is not installed";
  REQUIRE_OR_SKIP(FindTool("pnmquant") && FindTool("ppmtobmp") && FindTool("bmptopnm")) << "netpbm is not installed";
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.quantizer.name) + " " + std::to_string(c.quantizer.bits) + " bits, " + c.type;
    SCOPED_TRACE(what);
    TempFolder folder;
    char name[16];
    for (int k = 0; k < kFrames; ++k) {
      std::snprintf(name, sizeof name, "%03d", k);
      WriteFile(folder / (std::string("s") + name + ".ppm"), SourcePpm(c.width, c.height, k));
      ASSERT_TRUE(Quantize(c.quantizer, folder / (std::string("s") + name + ".ppm"),
                           folder / (std::string("q") + name + ".bmp")));
    }
    const std::string packed = folder / "anim";
    ToolRun pack = RunDlt(
        {"pack", "--type", c.type, "--format", "%03d.bmp", "--to", std::to_string(kFrames - 1), folder / "q", packed});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    ToolRun unpack = RunDlt({"unpack", "--closing", "--format", "%03d.bmp", packed, folder / "u"});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;

    const std::vector<Colour> palette = FramePalette(ReadFile(folder / "q000.bmp"));
    ASSERT_EQ(GetU16(ReadFile(folder / "q000.bmp"), 28), c.quantizer.bits);
    const std::set<Colour> held(palette.begin(), palette.end());
    int nearestPictures = 0;
    long heldPixels = 0;
    // The frames of the file and the closing delta's (or ring frame's)
    // return to the first picture.
    for (int k = 0; k <= kFrames; ++k) {
      std::snprintf(name, sizeof name, "%03d", k % kFrames);
      const std::optional<RgbPicture> peer = DecodeWithTool("bmptopnm", folder / (std::string("q") + name + ".bmp"));
      std::snprintf(name, sizeof name, "%03d", k);
      const std::optional<RgbPicture> ours = DecodeWithTool("bmptopnm", folder / (std::string("u") + name + ".bmp"));
      ASSERT_TRUE(peer && ours) << "frame " << k;
      const std::vector<Colour> expected = Pixels(*peer), got = Pixels(*ours);
      ASSERT_EQ(got.size(), expected.size()) << "frame " << k;
      bool nearest = false;
      long wrong = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const Colour want = expected[i];
        if (held.count(want)) {
          ++heldPixels;
          wrong += got[i] != (want & c.mask);
          continue;
        }
        nearest = true;
        long best = Distance(palette[0], want);
        for (Colour entry : palette) best = std::min(best, Distance(entry, want));
        const bool isNearest = std::any_of(palette.begin(), palette.end(), [&](Colour entry) {
          return Distance(entry, want) == best && (entry & c.mask) == got[i];
        });
        wrong += !isNearest;
      }
      EXPECT_EQ(wrong, 0) << "frame " << k << " has pixels of other colours";
      if (k > 0 && k < kFrames) nearestPictures += nearest;
    }
    // The sequence shows both kinds of pixel, so both rules were tested.
    EXPECT_GT(nearestPictures, 0);
    EXPECT_GT(heldPixels, static_cast<long>(kFrames + 1) * c.width);
    const std::string said =
        nearestPictures == 1 ? "1 picture holds" : std::to_string(nearestPictures) + " pictures hold";
    EXPECT_EQ(pack.err, "dlt pack: " + said +
                            " colours that the first picture's palette lacks: Those pixels took the nearest colours "
                            "of that palette.\n");
  }
}

}  // namespace
