// Pictures written by independent, well-known image tools (netpbm,
// ImageMagick, ffmpeg, Pillow) from a source picture made here: what we
// fetch must equal what the tools' own readers decode from the same file.
// Skips when a tool is missing.
#include <gtest/gtest.h>

#include "exec/failure_notes.h"
#include "resio/tests/picture_test_support.h"
#include "tests/ffmpeg_frames.h"
#include "tests/pillow_frames.h"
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
};

const ToolCase kCases[] = {
    {"bmp_1bit", 2, {"ppmtobmp", "-bpp", "1"}, false, "bmp", "bmptopnm", 8, 1},
    {"bmp_4bit", 16, {"ppmtobmp", "-bpp", "4"}, false, "bmp", "bmptopnm", 8, 4},
    {"bmp_8bit", 16, {"ppmtobmp", "-bpp", "8"}, false, "bmp", "bmptopnm", 8, 8},
    {"bmp_24bit", 0, {"ppmtobmp", "-bpp", "24"}, false, "bmp", "bmptopnm", 8, 24},
    {"bmp_os2_core_header", 16, {"ppmtobmp", "-os2", "-bpp", "8"}, false, "bmp", "bmptopnm", 8, 8},
    {"bmp_rle8_info_header", 16, {"convert", "-type", "palette", "-compress", "RLE"}, true, "bmp3:", "convert", 8, 8},
    {"bmp_rle8_v5_header", 16, {"convert", "-type", "palette", "-compress", "RLE"}, true, "bmp", "convert", 8, 8},
    {"bmp_v5_header_24bit", 0, {"convert"}, true, "bmp", "bmptopnm", 8, 24},
    {"ilbm_4_planes", 16, {"ppmtoilbm"}, false, "iff", "ilbmtoppm", 8, 4},
    {"ilbm_uncompressed", 16, {"ppmtoilbm", "-nocompress"}, false, "iff", "ilbmtoppm", 8, 4},
    {"ilbm_deep_24_planes", 0, {"ppmtoilbm", "-24force"}, false, "iff", "ilbmtoppm", 8, 24},
    {"ilbm_ham6", 0, {"ppmtoilbm", "-ham6"}, false, "iff", "ilbmtoppm", 4, 24},
    {"ilbm_ham8", 0, {"ppmtoilbm", "-ham8"}, false, "iff", "ilbmtoppm", 6, 24},
    {"pcx_1bit", 2, {"ppmtopcx"}, false, "pcx", "pcxtoppm", 8, 1},
    {"pcx_2bit_packed", 4, {"ppmtopcx", "-packed"}, false, "pcx", "pcxtoppm", 8, 2},
    {"pcx_4_planes", 16, {"ppmtopcx", "-planes", "4"}, false, "pcx", "pcxtoppm", 8, 4},
    {"pcx_8bit", 16, {"ppmtopcx", "-8bit"}, false, "pcx", "pcxtoppm", 8, 8},
    {"tga_24_bottom_left", 0, {"convert", "-compress", "none"}, true, "tga", "tgatoppm", 8, 24},
    {"tga_24_top_left", 0, {"convert", "-compress", "none", "-orient", "TopLeft"}, true, "tga", "tgatoppm", 8, 24},
    {"tga_32_bottom_left", 0, {"convert", "-alpha", "set", "-compress", "none"}, true, "tga", "tgatoppm", 8, 24},
    {"tga_32_top_left",
     0,
     {"convert", "-alpha", "set", "-compress", "none", "-orient", "TopLeft"},
     true,
     "tga",
     "tgatoppm",
     8,
     24},
};

// The same gradient with an alpha channel that varies from pixel to
// pixel, as a PAM picture: readers drop the alpha, they do not blend with it.
Bytes MakePam(int width, int height) {
  Bytes out;
  std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.insert(out.end(), header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.insert(out.end(), {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                             static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(x * 13 + y * 5)});
    }
  }
  return out;
}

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

namespace {

// A reader of the picture a tool wrote, and the bits a channel it must
// agree on: Pillow scales 5- and 6-bit fields down (v * 255 / 31) where
// ImageMagick and ffmpeg repeat their bits (v << 3 | v >> 2), as we do, so
// it agrees on the fields' own bits only.
// ImageMagick 6 places Targa rows as the top origin does, whatever the
// origin bits say (and writes them so, declaring the bottom origin): what
// it reads is compared with the picture loaded with TargaOrigin::Top.
struct PeerReader {
  const char* tool;  // "convert", "ffmpeg", "pillow" or a netpbm reader
  int bits;
  TargaOrigin origin = TargaOrigin::File;
};

struct PeerCase {
  const char* label;
  int source;  // the source: colours of a PPM picture as MakePpm makes it, or kAlpha
  // The writer's command: "{in}" and "{out}" stand for the source and the
  // picture; "pillow" runs the Python lines that follow it with both.
  std::vector<std::string> writer;
  const char* extension;
  int depth;  // the depth the record must state
  std::vector<PeerReader> readers;
};

// The gradient with alpha, as a PAM picture.
constexpr int kAlpha = -1;

// Pillow writes what its save call is given.
constexpr const char* kPillowSave =
    "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
    "im = im.convert(sys.argv[3]) if sys.argv[3] != 'keep' else im\n"
    "im.save(sys.argv[2], **eval(sys.argv[4]))\n";

const PeerCase kPeerCases[] = {
    // BMP: 32 bits with alpha (bit fields in the 124-byte header; plain
    // rows of 4 bytes after a 40-byte one), 16-bit bit fields.
    {"bmp_32_alpha_magick",
     kAlpha,
     {"convert", "{in}", "{out}"},
     "bmp",
     24,
     {{"convert", 8}, {"ffmpeg", 8}, {"pillow", 8}}},
    {"bmp_32_bmp3_magick", kAlpha, {"convert", "{in}", "bmp3:{out}"}, "bmp", 24, {{"convert", 8}, {"pillow", 8}}},
    {"bmp_565_magick",
     0,
     {"convert", "{in}", "-define", "bmp:subtype=RGB565", "{out}"},
     "bmp",
     24,
     {{"convert", 8}, {"ffmpeg", 8}, {"pillow", 5}}},
    {"bmp_555_magick",
     0,
     {"convert", "{in}", "-define", "bmp:subtype=RGB555", "{out}"},
     "bmp",
     24,
     {{"convert", 8}, {"ffmpeg", 8}, {"pillow", 5}}},
    {"bmp_32_ffmpeg",
     kAlpha,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "bgra", "{out}"},
     "bmp",
     24,
     {{"ffmpeg", 8}, {"convert", 8}, {"pillow", 8}}},
    {"bmp_565_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "rgb565le", "{out}"},
     "bmp",
     24,
     {{"ffmpeg", 8}, {"convert", 8}, {"pillow", 5}}},
    {"bmp_555_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "rgb555le", "{out}"},
     "bmp",
     24,
     {{"ffmpeg", 8}, {"convert", 8}, {"pillow", 5}}},
    {"bmp_444_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "rgb444le", "{out}"},
     "bmp",
     24,
     {{"ffmpeg", 8}, {"convert", 8}}},
    {"bmp_4444_magick",
     kAlpha,
     {"convert", "{in}", "-define", "bmp:subtype=ARGB4444", "{out}"},
     "bmp",
     24,
     {{"convert", 8}}},
    {"bmp_32_pillow", kAlpha, {"pillow", "RGBA", "{}"}, "bmp", 24, {{"pillow", 8}, {"convert", 8}, {"ffmpeg", 8}}},
    // Targa: ImageMagick, ffmpeg and Pillow write run-length data bottom row
    // first by default (ffmpeg only where that is shorter, which it is not
    // for this gradient); netpbm writes colour-mapped, grey and RGB pictures.
    {"tga_rle_24_magick",
     0,
     {"convert", "{in}", "-compress", "RLE", "{out}"},
     "tga",
     24,
     {{"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}, {"pillow", 8}, {"tgatoppm", 8}}},
    {"tga_rle_32_magick",
     kAlpha,
     {"convert", "{in}", "-compress", "RLE", "{out}"},
     "tga",
     24,
     {{"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}, {"pillow", 8}}},
    {"tga_colour_mapped_magick",
     0,
     {"convert", "{in}", "-colors", "16", "-type", "palette", "{out}"},
     "tga",
     8,
     {{"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}, {"pillow", 8}}},
    {"tga_grey_magick",
     0,
     {"convert", "{in}", "-colorspace", "gray", "-compress", "RLE", "{out}"},
     "tga",
     8,
     {{"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}, {"pillow", 8}}},
    {"tga_32_ffmpeg",
     16,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "bgra", "{out}"},
     "tga",
     24,
     {{"ffmpeg", 8}, {"convert", 8, TargaOrigin::Top}, {"pillow", 8}}},
    {"tga_24_ffmpeg",
     16,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "bgr24", "{out}"},
     "tga",
     24,
     {{"ffmpeg", 8}, {"convert", 8, TargaOrigin::Top}, {"pillow", 8}}},
    {"tga_555_ffmpeg",
     16,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "rgb555le", "{out}"},
     "tga",
     24,
     {{"ffmpeg", 8}, {"convert", 5, TargaOrigin::Top}, {"pillow", 5}}},
    {"tga_grey_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "gray", "{out}"},
     "tga",
     8,
     {{"ffmpeg", 8}, {"convert", 8, TargaOrigin::Top}, {"pillow", 8}}},
    {"tga_colour_mapped_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "pal8", "{out}"},
     "tga",
     8,
     {{"ffmpeg", 8}, {"convert", 8, TargaOrigin::Top}, {"pillow", 8}}},
    {"tga_uncompressed_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-rle", "0", "{out}"},
     "tga",
     24,
     {{"ffmpeg", 8}, {"convert", 8, TargaOrigin::Top}}},
    {"tga_rle_rgba_pillow",
     kAlpha,
     {"pillow", "RGBA", "{'compression': 'tga_rle'}"},
     "tga",
     24,
     {{"pillow", 8}, {"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}}},
    {"tga_rgb_pillow",
     0,
     {"pillow", "RGB", "{}"},
     "tga",
     24,
     {{"pillow", 8}, {"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}}},
    {"tga_top_left_pillow",
     0,
     {"pillow", "RGB", "{'orientation': 1}"},
     "tga",
     24,
     {{"pillow", 8}, {"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}}},
    // ImageMagick reads grey of 16 bits as one 16-bit sample, not grey and alpha.
    {"tga_grey_alpha_pillow", kAlpha, {"pillow", "LA", "{'compression': 'tga_rle'}"}, "tga", 8, {{"pillow", 8}}},
    {"tga_palette_pillow",
     0,
     {"pillow", "P", "{'compression': 'tga_rle'}"},
     "tga",
     8,
     {{"pillow", 8}, {"convert", 8, TargaOrigin::Top}, {"ffmpeg", 8}}},
    {"tga_rle_colour_mapped_netpbm",
     16,
     {"ppmtotga", "-cmap", "{in}"},
     "tga",
     8,
     {{"tgatoppm", 8}, {"convert", 8, TargaOrigin::Top}}},
    {"tga_rle_rgb_netpbm",
     0,
     {"ppmtotga", "-rgb", "{in}"},
     "tga",
     24,
     {{"tgatoppm", 8}, {"convert", 8, TargaOrigin::Top}}},
    {"tga_grey_netpbm",
     0,
     {"ppmtotga", "-mono", "-norle", "{in}"},
     "tga",
     8,
     {{"tgatoppm", 8}, {"convert", 8, TargaOrigin::Top}}},
    // PCX of 24 bits: three planes of 8 bits.
    {"pcx_24_netpbm",
     0,
     {"ppmtopcx", "-24bit", "{in}"},
     "pcx",
     24,
     {{"pcxtoppm", 8}, {"convert", 8}, {"ffmpeg", 8}, {"pillow", 8}}},
    {"pcx_24_ffmpeg",
     0,
     {"ffmpeg", "-i", "{in}", "-pix_fmt", "rgb24", "{out}"},
     "pcx",
     24,
     {{"ffmpeg", 8}, {"convert", 8}, {"pillow", 8}}},
    {"pcx_24_pillow", 0, {"pillow", "RGB", "{}"}, "pcx", 24, {{"pillow", 8}, {"convert", 8}, {"ffmpeg", 8}}},
    {"pcx_24_magick", 0, {"convert", "{in}", "{out}"}, "pcx", 24, {{"convert", 8}, {"ffmpeg", 8}, {"pillow", 8}}},
};

// Runs the writer of a case; false when it fails.
bool RunWriter(const PeerCase& c, const std::filesystem::path& source, const std::filesystem::path& picture) {
  std::vector<std::string> argv;
  if (c.writer[0] == "pillow") {
    argv = {kSystemPython, "-c", kPillowSave, source.string(), picture.string(), c.writer[1], c.writer[2]};
  } else {
    argv.push_back(*FindTool(c.writer[0]));
    if (c.writer[0] == "ffmpeg") argv.insert(argv.end(), {"-v", "error", "-nostdin", "-y"});
    for (std::size_t i = 1; i < c.writer.size(); ++i) {
      std::string part = c.writer[i];
      for (const auto& [name, path] :
           {std::pair<std::string, std::string>{"{in}", source.string()}, {"{out}", picture.string()}}) {
        const std::size_t at = part.find(name);
        if (at != std::string::npos) part.replace(at, name.size(), path);
      }
      argv.push_back(part);
    }
  }
  if (c.writer[0].find("to") != std::string::npos) {  // a netpbm writer: the picture comes on its output
    const ToolRun run = RunTool(argv);
    if (run.exitCode != 0) return false;
    WriteFile(picture, Bytes(run.out.begin(), run.out.end()));
    return true;
  }
  return RunTool(argv).exitCode == 0;
}

bool PeerAvailable(const std::string& tool) {
  if (tool == "pillow") return PillowAvailable();
  if (tool == "ffmpeg") return FfmpegAvailable();
  return FindTool(tool).has_value();
}

// The picture as a peer reads it back, or nothing.
std::optional<RgbPicture> ReadBack(const std::string& tool, const std::filesystem::path& picture, int width,
                                   int height) {
  if (tool == "ffmpeg") {
    std::vector<std::vector<std::uint8_t>> frames;
    if (!DecodeWithFfmpeg(picture.string(), width, height, frames) || frames.size() != 1) return std::nullopt;
    return RgbPicture{width, height, frames[0]};
  }
  if (tool == "pillow") {
    std::optional<PillowPicture> read = DecodeWithPillow(picture);
    if (!read || read->frames.size() != 1) return std::nullopt;
    const PillowFrame& frame = read->frames[0];
    return RgbPicture{frame.width, frame.height, frame.rgb};
  }
  return DecodeWithTool(tool, picture);
}

class PeerWrittenPictures : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerWrittenPictures, FetchWhatEveryPeerReadsBack) {
  const PeerCase& c = GetParam();
  const std::string writer = c.writer[0];
  REQUIRE_OR_SKIP(PeerAvailable(writer)) << writer << " is not installed";
  const std::filesystem::path folder = FreshFolder(c.label);
  const bool alpha = c.source == kAlpha;
  const std::filesystem::path source = folder / (alpha ? "source.pam" : "source.ppm");
  constexpr int kWidth = 37;
  constexpr int kHeight = 23;
  WriteFile(source, alpha ? MakePam(kWidth, kHeight) : MakePpm(kWidth, kHeight, c.source));
  // Pillow reads no PAM: it is handed the same picture as a PNG.
  std::filesystem::path input = source;
  if (writer == "pillow" && alpha) {
    REQUIRE_OR_SKIP(FindTool("convert")) << "convert is not installed";
    input = folder / "source.png";
    ASSERT_EQ(RunTool({*FindTool("convert"), source.string(), input.string()}).exitCode, 0);
  }
  const std::filesystem::path picture = folder / (std::string("picture.") + c.extension);
  ASSERT_TRUE(RunWriter(c, input, picture)) << writer << " failed";
  if (std::string(c.label).find("tga_rle") == 0) {
    EXPECT_GE(ReadFile(picture).at(2), 9) << "the writer wrote no run-length data";
  }

  PictureLoad status{};
  PictureHandle loaded = Load(picture, status);
  ASSERT_TRUE(loaded) << "status " << status << ": " << LatestFailurePosition().detail;
  EXPECT_EQ(loaded->depth, c.depth);
  EXPECT_EQ(CountRowsUnlikeTheirPixels(*loaded), 0);
  for (const PeerReader& reader : c.readers) {
    SCOPED_TRACE(reader.tool);
    REQUIRE_OR_SKIP(PeerAvailable(reader.tool)) << reader.tool << " is not installed";
    std::optional<RgbPicture> reference = ReadBack(reader.tool, picture, kWidth, kHeight);
    ASSERT_TRUE(reference) << reader.tool << " cannot read " << picture;
    PictureHandle placed;
    if (reader.origin != TargaOrigin::File) {
      PictureLoadOptions options;
      options.targaOrigin = reader.origin;
      placed = Load(picture, status, options);
      ASSERT_TRUE(placed);
    }
    EXPECT_EQ(CountDifferences(placed ? *placed : *loaded, *reference, reader.bits), 0);
  }
}

void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Peers, PeerWrittenPictures, ::testing::ValuesIn(kPeerCases),
                         [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.label); });

}  // namespace
