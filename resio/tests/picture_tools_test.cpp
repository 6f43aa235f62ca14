// Pictures written by independent, well-known image tools (netpbm and
// ImageMagick) from a source picture made here: what we fetch must equal what
// the tools' own readers decode from the same file. Skips when a tool is
// missing.
#include <gtest/gtest.h>

#include "resio/tests/picture_test_support.h"
#include "tests/requirements.h"

using namespace picture_test;

namespace {

// A 37 x 23 picture of 16 colours, one of 4 colours, a black-and-white one
// and a true-colour gradient, as binary PPM.
Bytes MakePpm(int width, int height, int kind) {
  static const std::uint8_t kColours[16][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                               {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255},
                                               {128, 64, 32}, {10, 200, 90}, {77, 77, 77},  {200, 100, 250},
                                               {1, 2, 3},     {250, 128, 0}, {0, 128, 250}, {90, 90, 200}};
  Bytes out;
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  out.insert(out.end(), header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int pick = x * 3 + y * 5 + (x * y) / 7;
      if (kind == 16) {
        out.insert(out.end(), kColours[pick % 16], kColours[pick % 16] + 3);
      } else if (kind == 4) {
        out.insert(out.end(), kColours[pick % 4 + 1], kColours[pick % 4 + 1] + 3);
      } else if (kind == 2) {
        const std::uint8_t v = (pick % 3) ? 255 : 0;
        out.insert(out.end(), {v, v, v});
      } else {
        out.insert(out.end(), {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                               static_cast<std::uint8_t>(x * y)});
      }
    }
  }
  return out;
}

struct ToolCase {
  const char* label;
  int source;                       // colours of the source picture (0: true colour)
  std::vector<std::string> writer;  // tool and options; the source is appended or piped
  bool writerTakesOutputName;       // ImageMagick: "convert in.ppm [options] out"
  const char* extension;
  const char* reader;  // netpbm reader of the result
  int bits;            // channel bits compared
  int depth;           // the depth the record must state
  bool flipReference;  // Targa stored bottom row first: the reader shows it the other way up
};

const ToolCase kCases[] = {
    {"bmp_1bit", 2, {"ppmtobmp", "-bpp", "1"}, false, "bmp", "bmptopnm", 8, 1, false},
    {"bmp_4bit", 16, {"ppmtobmp", "-bpp", "4"}, false, "bmp", "bmptopnm", 8, 4, false},
    {"bmp_8bit", 16, {"ppmtobmp", "-bpp", "8"}, false, "bmp", "bmptopnm", 8, 8, false},
    {"bmp_24bit", 0, {"ppmtobmp", "-bpp", "24"}, false, "bmp", "bmptopnm", 8, 24, false},
    {"bmp_os2_core_header", 16, {"ppmtobmp", "-os2", "-bpp", "8"}, false, "bmp", "bmptopnm", 8, 8, false},
    {"bmp_rle8_info_header",
     16,
     {"convert", "-type", "palette", "-compress", "RLE"},
     true,
     "bmp3:",
     "convert",
     8,
     8,
     false},
    {"bmp_rle8_v5_header",
     16,
     {"convert", "-type", "palette", "-compress", "RLE"},
     true,
     "bmp",
     "convert",
     8,
     8,
     false},
    {"bmp_v5_header_24bit", 0, {"convert"}, true, "bmp", "bmptopnm", 8, 24, false},
    {"ilbm_4_planes", 16, {"ppmtoilbm"}, false, "iff", "ilbmtoppm", 8, 4, false},
    {"ilbm_uncompressed", 16, {"ppmtoilbm", "-nocompress"}, false, "iff", "ilbmtoppm", 8, 4, false},
    {"ilbm_deep_24_planes", 0, {"ppmtoilbm", "-24force"}, false, "iff", "ilbmtoppm", 8, 24, false},
    {"ilbm_ham6", 0, {"ppmtoilbm", "-ham6"}, false, "iff", "ilbmtoppm", 4, 24, false},
    {"ilbm_ham8", 0, {"ppmtoilbm", "-ham8"}, false, "iff", "ilbmtoppm", 6, 24, false},
    {"pcx_1bit", 2, {"ppmtopcx"}, false, "pcx", "pcxtoppm", 8, 1, false},
    {"pcx_2bit_packed", 4, {"ppmtopcx", "-packed"}, false, "pcx", "pcxtoppm", 8, 2, false},
    {"pcx_4_planes", 16, {"ppmtopcx", "-planes", "4"}, false, "pcx", "pcxtoppm", 8, 4, false},
    {"pcx_8bit", 16, {"ppmtopcx", "-8bit"}, false, "pcx", "pcxtoppm", 8, 8, false},
    {"tga_24_bottom_left", 0, {"convert", "-compress", "none"}, true, "tga", "tgatoppm", 8, 24, true},
    {"tga_24_top_left",
     0,
     {"convert", "-compress", "none", "-orient", "TopLeft"},
     true,
     "tga",
     "tgatoppm",
     8,
     24,
     false},
    {"tga_32_bottom_left", 0, {"convert", "-alpha", "set", "-compress", "none"}, true, "tga", "tgatoppm", 8, 24, true},
    {"tga_32_top_left",
     0,
     {"convert", "-alpha", "set", "-compress", "none", "-orient", "TopLeft"},
     true,
     "tga",
     "tgatoppm",
     8,
     24,
     false},
};

class ToolWrittenPictures : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolWrittenPictures, FetchWhatTheToolsReaderDecodes) {
  const ToolCase& c = GetParam();
  std::optional<std::string> writer = FindTool(c.writer[0]);
  REQUIRE_OR_SKIP(writer && FindTool(c.reader)) << c.writer[0] << " or " << c.reader << " is not installed";
  const std::filesystem::path folder = FreshFolder(c.label);
  const std::filesystem::path source = folder / "source.ppm";
  WriteFile(source, MakePpm(37, 23, c.source));
  // An extension ending in ':' is ImageMagick's format prefix (such as
  // "bmp3:", the 40-byte info header), put before the output name.
  const std::string extension = c.extension;
  const bool formatPrefix = !extension.empty() && extension.back() == ':';
  std::filesystem::path picture = folder / ("picture." + (formatPrefix ? std::string("bmp") : extension));
  std::vector<std::string> argv = c.writer;
  argv[0] = *writer;
  if (c.writerTakesOutputName) {
    argv.insert(argv.begin() + 1, source.string());
    argv.push_back((formatPrefix ? extension : std::string()) + picture.string());
    ASSERT_EQ(RunTool(argv).exitCode, 0);
  } else {
    argv.push_back(source.string());
    const ToolRun run = RunTool(argv);
    ASSERT_EQ(run.exitCode, 0);
    WriteFile(picture, Bytes(run.out.begin(), run.out.end()));
  }
  std::optional<RgbPicture> reference = DecodeWithTool(c.reader, picture);
  ASSERT_TRUE(reference) << c.reader << " cannot read " << picture;
  if (c.flipReference) reference = FlipRows(*reference);

  PictureLoad status{};
  PictureHandle loaded = Load(picture, status);
  ASSERT_TRUE(loaded) << "status " << status;
  EXPECT_EQ(loaded->depth, c.depth);
  if (std::string(c.label).find("rle8") != std::string::npos) {
    EXPECT_EQ(loaded->mode, 1) << "the tool wrote no run-length data";
  }
  EXPECT_EQ(CountDifferences(*loaded, *reference, c.bits), 0);
}

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Tools, ToolWrittenPictures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.label); });

}  // namespace
