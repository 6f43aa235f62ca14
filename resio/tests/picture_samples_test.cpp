// Every sample picture written by other people's tools: the pictures we take
// must fetch, pixel for pixel, what an independent decoder (netpbm, else
// ImageMagick) makes of the same file; the ones we refuse must be refused
// with their status and noted position.
#include <gtest/gtest.h>

#include "exec/failure_notes.h"
#include "resio/tests/picture_test_support.h"
#include "tests/requirements.h"

using namespace picture_test;

namespace {

// Says how far the shared test goes with a sample. Refuse stops once the status and the noted
// position are checked; LoadOnly also needs a picture whose row fetch agrees with its pixel fetch;
// Compare adds the colour check against a tool. LoadOnly therefore says nothing about whether the
// colours are right.
enum class Expect { Compare, LoadOnly, Refuse };

// One row of the table below, filled by position, so a new field belongs at the end with a default
// or every row shifts. The text fields hold "" when unused, not null: the test reads the first
// character of reason and sameAs to see whether they are given.
struct SampleCase {
  const char* file;
  Expect expect;
  // The name is handed to DecoderInstalled and DecodeWithTool as it stands; rows also name
  // "convert" and "pillow" here.
  const char* tool;         // netpbm reader for Compare
  // CountDifferences shifts 8 - bits low bits away on both sides: with 4, the values 0x4F and 0x40
  // count as equal, 0x4F and 0x50 do not.
  int bits;                 // channel bits compared (HAM pictures hold 4 or 6)
  const char* module;       // Refuse: the noted module ("" when nothing is noted)
  // A nonzero value must match exactly, so changing the position a reader notes for a refusal
  // means changing the row here too.
  int line;                 // Refuse: the noted line, 0 for any
  const char* reason = "";  // Refuse: the reason noted, when given
  const char* sameAs = "";  // Compare: the sample the tool decodes instead, when given
};

// Rows usually stop after the line number and leave reason and sameAs empty; a row that needs
// sameAs has to write "" for reason first, as bmp/pal8os2v2.bmp does. File names must stay
// distinct even after SampleName has replaced their punctuation.
const SampleCase kSamples[] = {
    // BMP
    {"bmp/hopper_rle8.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/hopper_rle8_row_overflow.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/pal1.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/pal4.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/pal8.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/pal8os2.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/pal8os2sp.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/pal8rle.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/pal8rletrns.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/pal8v5.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/pal8w125.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/rgb24.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/rgb32.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/rgb16.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/rgb16-565.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/rgb32bf.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/pal4rle.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/pal4rletrns.bmp", Expect::Compare, "convert", 8, "", 0},
    // The same picture as pal8.bmp, which ImageMagick reads otherwise and
    // netpbm not at all.
    {"bmp/pal8os2v2.bmp", Expect::Compare, "bmptopnm", 8, "", 0, "", "bmp/pal8.bmp"},
    {"bmp/pal8os2v2-16.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/pal8topdown.bmp", Expect::Compare, "bmptopnm", 8, "", 0},
    {"bmp/rletopdown.bmp", Expect::Compare, "convert", 8, "", 0},
    {"bmp/badfilesize.bmp", Expect::LoadOnly, "", 0, "", 0},
    {"bmp/badplanes.bmp", Expect::LoadOnly, "", 0, "", 0},
    {"bmp/badpalettesize.bmp", Expect::LoadOnly, "", 0, "", 0},
    {"bmp/badrle.bmp", Expect::LoadOnly, "", 0, "", 0},
    {"bmp/pal8badindex.bmp", Expect::LoadOnly, "", 0, "", 0},
    {"bmp/badbitcount.bmp", Expect::Refuse, "", 0, "resio/LOADBMP", 413},
    {"bmp/badheadersize.bmp", Expect::Refuse, "", 0, "resio/LOADBMP", 547},
    {"bmp/badwidth.bmp", Expect::Refuse, "", 0, "resio/LOADBMP", 0},
    {"bmp/reallybig.bmp", Expect::Refuse, "", 0, "resio/LOADBMP", 0},
    {"bmp/rgb24jpeg.bmp", Expect::Refuse, "", 0, "resio/LOADBMP", 0, "JPEG data is not read"},
    {"bmp/shortfile.bmp", Expect::Refuse, "", 0, "resio/LOADBMP", 0, "the file is shorter than its rows"},
    // ILBM
    {"ilbm/brush-transparent-color.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/gradient.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/gradient-uncompressed.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/flag_ham6.iff", Expect::Compare, "ilbmtoppm", 4, "", 0},
    {"ilbm/ham6.iff", Expect::Compare, "ilbmtoppm", 4, "", 0},
    {"ilbm/ham8.iff", Expect::Compare, "ilbmtoppm", 6, "", 0},
    {"ilbm/sample-ham8.iff", Expect::Compare, "ilbmtoppm", 6, "", 0},
    {"ilbm/sample-24bit.iff", Expect::Compare, "ilbmtoppm", 6, "", 0},
    {"ilbm/sample-ehb.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/ps_testcard_rgb_amiga.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/small-24bit.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/sample-ilbm-8bit-compressed.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/sample-ilbm-8bit-uncompressed.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/test-stencil.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/testcard_indexed1_amiga.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    {"ilbm/testcard_indexed4_amiga.iff", Expect::Compare, "ilbmtoppm", 8, "", 0},
    // Its line-by-line palette changes are not part of the format we read.
    {"ilbm/ocs_pchg_amiga_64cl.iff", Expect::LoadOnly, "", 0, "", 0},
    {"ilbm/missing-body-chunk.iff", Expect::Refuse, "", 0, "resio/READPICT", 346},
    {"ilbm/truncated-bmhd-chunk.iff", Expect::Refuse, "", 0, "resio/READPICT", 346},
    {"ilbm/sample-ilbm-4bit-compressed-atari.iff", Expect::Refuse, "", 0, "resio/READPICT", 346},
    {"ilbm/sv5_testcard_rgb16.iff", Expect::Refuse, "", 0, "resio/READPICT", 346},
    {"ilbm/sample-pbm.iff", Expect::Refuse, "", 0, "resio/LOADIMG", 150},
    // PCX
    {"pcx/16color.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/CGA_FSD.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/indexed8.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/mono.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/odd_stride.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/p_4_planes.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/pil184.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/ccbug_463951.pcx", Expect::LoadOnly, "", 0, "", 0},
    {"pcx/01r_00.pcx", Expect::Refuse, "", 0, "resio/LOADPCX", 0},
    {"pcx/ICONDOC.pcx", Expect::Refuse, "", 0, "resio/LOADPCX", 193, "3 planes of 1 bit are not read"},
    {"pcx/indexed4.pcx", Expect::Refuse, "", 0, "resio/LOADPCX", 193},
    {"pcx/rgb.pcx", Expect::Compare, "pcxtoppm", 8, "", 0},
    {"pcx/dice_rgba.pcx", Expect::Compare, "convert", 8, "", 0},
    // Targa: every image type and origin, rows placed as the origin bits say.
    {"tga/200x32_rgb_bl_raw.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/200x32_rgba_bl_raw.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/200x32_rgba_tl_raw.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/buggie-top-left-uncompressed.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/rgba.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    // Pillow and ffmpeg follow the right-to-left bit, netpbm and ImageMagick
    // do not.
    {"tga/square-top-right.tga", Expect::Compare, "pillow", 8, "", 0},
    {"tga/square-bottom-right.tga", Expect::Compare, "pillow", 8, "", 0},
    {"tga/200x32_l_bl_raw.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/200x32_p_bl_raw.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/200x32_rgb_bl_rle.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/200x32_rgb_tl_raw.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/200x32_rgba_tl_rle.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    {"tga/image-with-identifier.tga", Expect::Compare, "tgatoppm", 8, "", 0},
    // netpbm rounds 5-bit channels where we repeat their top bits.
    {"tga/rgba16.tga", Expect::Compare, "tgatoppm", 5, "", 0},
    {"tga/tga_id_field.tga", Expect::Compare, "tgatoppm", 8, "", 0},
};

// Holds no state: each sample arrives through GetParam, so one missing file or tool touches only
// its own test.
class SamplePictures : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SamplePictures, LoadAsAnIndependentDecoderDoesOrAreRefused) {
  const SampleCase& sample = GetParam();
  const std::filesystem::path file = SamplesFolder() / sample.file;
  REQUIRE_OR_SKIP(std::filesystem::exists(file)) << "no sample " << file;
  // Clears the position a previous load in this process may have noted. Without this, a refusal
  // that notes nothing could pass on the module and line left by an earlier sample.
  NoteSourcePosition("", 0);
  PictureLoad status{};
  PictureHandle picture = Load(file, status);
  // Both signs of a refusal are needed, an empty handle and the Failed status, and the position is
  // read straight after the load, before anything else can note another.
  if (sample.expect == Expect::Refuse) {
    EXPECT_FALSE(picture);
    EXPECT_EQ(status, PictureLoad::Failed);
    FailurePosition noted = LatestFailurePosition();
    EXPECT_EQ(noted.module, sample.module);
    if (sample.line) {
      EXPECT_EQ(noted.line, sample.line);
    }
    if (*sample.reason) {
      EXPECT_EQ(noted.detail, sample.reason);
    }
    // There is no picture to look at after a refusal; the checks below dereference the handle.
    return;
  }
  // Fatal, unlike the checks after it, because they dereference the picture.
  ASSERT_TRUE(picture) << "status " << status;
  EXPECT_EQ(status, PictureLoad::Ok);
  // Every pixel can be fetched, and every row gives the same pixels.
  EXPECT_EQ(CountRowsUnlikeTheirPixels(*picture), 0);
  if (sample.expect != Expect::Compare) return;
  // Asked only now, so that the load and row checks above have already run on a machine that lacks
  // the tool.
  REQUIRE_OR_SKIP(DecoderInstalled(sample.tool)) << sample.tool << " is not installed";
  // Only the reference changes: the picture under test is still the one loaded from file. For
  // bmp/pal8os2v2.bmp the tool decodes bmp/pal8.bmp and both must show the same pixels.
  const std::filesystem::path referenceFile = *sample.sameAs ? SamplesFolder() / sample.sameAs : file;
  std::optional<RgbPicture> reference = DecodeWithTool(sample.tool, referenceFile);
  ASSERT_TRUE(reference) << sample.tool << " cannot read " << file;
  // A picture of another width or height gives -1, which fails here as well.
  EXPECT_EQ(CountDifferences(*picture, *reference, sample.bits), 0);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SampleCase; otherwise failure messages show the raw bytes of the struct.
void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.file; }

// GoogleTest accepts only letters, digits and underscores in parameter names, and wants them
// unique. "bmp/rgb16-565.bmp" becomes "bmp_rgb16_565_bmp"; a second file "bmp/rgb16_565.bmp" would
// get the same name and clash.
std::string SampleName(const ::testing::TestParamInfo<SampleCase>& info) {
  std::string name = info.param.file;
  for (char& ch : name) {
    // The cast matters where char is signed: isalnum is undefined for negative values other than
    // EOF.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePictures, ::testing::ValuesIn(kSamples), SampleName);

TEST(SamplePictureDetails, HamPicturesBecomeTrueColourPlanes) {
  const std::filesystem::path file = SamplesFolder() / "ilbm/ham6.iff";
  REQUIRE_OR_SKIP(std::filesystem::exists(file)) << "no sample " << file;
  PictureLoad status{};
  PictureHandle picture = Load(file, status);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->depth, 24);
  // Three channels of channelPlanes planes each, 3 x 4 = 12, although depth states 24. The same 4
  // is why the table compares this sample on 4 bits.
  EXPECT_EQ(picture->bitmap.planeCount, 12);
  EXPECT_EQ(picture->channelPlanes, 4);
  EXPECT_EQ(picture->paletteCount, 0);
  EXPECT_EQ(picture->palette, nullptr);
  EXPECT_EQ(picture->mode, 0x800);
}

// Hires doubles the aspect and lace halves it, so a picture with both gets 2.0 x 0.5 = 1.0, the
// same as one with neither. The expected values are exact in binary, which lets them be compared
// with plain equality.
TEST(SamplePictureDetails, LacedHiresAspectAndModeComeFromCamg) {
  struct Case {
    const char* file;
    double aspect;
  } cases[] = {{"ilbm/sample-ilbm-8bit-compressed.iff", 2.0},  // hires only
               {"ilbm/sample-ham8.iff", 0.5},                  // lace only
               {"ilbm/brush-transparent-color.iff", 1.0},      // hires and lace
               {"ilbm/testcard_indexed4_amiga.iff", 1.0}};     // no CAMG
  for (const Case& c : cases) {
    const std::filesystem::path file = SamplesFolder() / c.file;
    REQUIRE_OR_SKIP(std::filesystem::exists(file)) << "no sample " << file;
    PictureLoad status{};
    PictureHandle picture = Load(file, status);
    ASSERT_TRUE(picture) << c.file;
    EXPECT_EQ(picture->aspect, c.aspect) << c.file;
  }
}

TEST(SamplePictureDetails, PcxPaletteAfterTheMarkerIsTaken) {
  // No decoder at hand agrees on this file; its palette is a grey ramp.
  const std::filesystem::path file = SamplesFolder() / "pcx/ccbug_463951.pcx";
  REQUIRE_OR_SKIP(std::filesystem::exists(file)) << "no sample " << file;
  PictureLoad status{};
  PictureHandle picture = Load(file, status);
  ASSERT_TRUE(picture);
  // Fatal, since the loop reads 256 entries.
  ASSERT_EQ(picture->paletteCount, 256);
  for (int i = 0; i < 256; ++i) {
    // On a grey ramp, red and blue together catch a palette read from the wrong offset. Starting
    // one byte late gives entry 5 the blue of 6, as its last byte comes from the next entry;
    // starting one byte early gives it the red of 4.
    EXPECT_EQ(picture->palette[i].red, i);
    EXPECT_EQ(picture->palette[i].blue, i);
  }
}

}  // namespace
