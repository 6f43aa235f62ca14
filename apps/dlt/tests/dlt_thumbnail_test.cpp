// dlt thumbnail: the first frame, scaled down to fit, as Pillow reads the
// PNG file back; compared with the frame itself, with pictures whose scaled
// colours are known by hand, and with ImageMagick's box-filter scaling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/image_tools.h"
#include "tests/pillow_frames.h"
#include "tests/requirements.h"

namespace {

namespace fs = std::filesystem;

class DltThumbnail : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_OR_SKIP(PillowAvailable()) << "Pillow (python3-pil) for /usr/bin/python3"; }

  // Runs dlt thumbnail and reads the PNG file back with Pillow.
  static PillowFrame Thumbnail(const std::vector<std::string>& arguments, const std::string& out) {
    std::vector<std::string> args = {"thumbnail"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    ToolRun run = RunDlt(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::optional<PillowPicture> picture = DecodeWithPillow(out);
    EXPECT_TRUE(picture && picture->frames.size() == 1);
    return picture && picture->frames.size() == 1 ? picture->frames[0] : PillowFrame{};
  }
};

// Writes the pictures as folder/pNNN.PIC and packs them into folder/anim.dlt.
std::string PackPictures(const TempFolder& folder, const std::vector<TestPicture>& pictures) {
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03zu.PIC", k);
    WriteFile(folder / name, pictures[k].BmpFile());
  }
  const std::string packed = folder / "anim.dlt";
  EXPECT_EQ(RunDlt({"pack", "--quiet", folder / "p", packed}).exitCode, 0);
  return packed;
}

TEST_F(DltThumbnail, FitsTheSizeKeepingTheAspectAndNeverEnlarges) {
  TempFolder folder;
  const std::string packed =
      PackPictures(folder, {MakePicture(64, 48, 8, [](int x, int y) { return static_cast<std::uint32_t>(x ^ y); }),
                            MakePicture(64, 48, 8, [](int x, int y) { return static_cast<std::uint32_t>(x + y); })});
  struct Case {
    std::vector<std::string> size;
    int width, height;
  };
  for (const Case& c : {Case{{}, 64, 48}, Case{{"-s", "32"}, 32, 24}, Case{{"-s20"}, 20, 15},
                        Case{{"--size", "5"}, 5, 4}, Case{{"--size=1"}, 1, 1}, Case{{"-s", "1000"}, 64, 48}}) {
    SCOPED_TRACE(c.size.empty() ? "default" : c.size[0]);
    std::vector<std::string> args = c.size;
    args.insert(args.end(), {packed, folder / "t.png"});
    const PillowFrame thumbnail = Thumbnail(args, folder / "t.png");
    EXPECT_EQ(thumbnail.width, c.width);
    EXPECT_EQ(thumbnail.height, c.height);
  }
  // A frame that fits keeps every pixel: the first frame, not a later one.
  const PillowFrame whole = Thumbnail({packed, folder / "t.png"}, folder / "t.png");
  ASSERT_EQ(RunDlt({"unpack", "--quiet", "--to", "0", "--format", "%03d.bmp", packed, folder / "u"}).exitCode, 0);
  std::optional<PillowPicture> first = DecodeWithPillow(folder / "u000.bmp");
  ASSERT_TRUE(first);
  EXPECT_EQ(whole.rgb, first->frames[0].rgb);

  for (const char* bad : {"0", "x", "40000"}) {
    ToolRun run = RunDlt({"thumbnail", "-s", bad, packed, folder / "t.png"});
    EXPECT_EQ(run.exitCode, 2) << bad;
  }
}

TEST_F(DltThumbnail, EachPixelIsTheMeanOfWhatItCovers) {
  // 2 x 2 blocks of one colour each, halved: each block's colour; a 24-bit
  // picture of pixels 0 and 255 by turns, quartered: their mean, 127.5,
  // rounded up.
  TempFolder folder;
  const auto blocks = [](int x, int y) { return static_cast<std::uint32_t>((x / 2) * 7 + (y / 2) * 31); };
  const TestPicture source = MakePicture(40, 20, 8, blocks);
  const PillowFrame half = Thumbnail({"-s", "20", PackPictures(folder, {source}), folder / "t.png"}, folder / "t.png");
  ASSERT_EQ(half.width, 20);
  ASSERT_EQ(half.height, 10);
  long wrong = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const std::uint32_t colour = source.palette[blocks(2 * x, 2 * y) % 256];
      const std::uint8_t* got = &half.rgb[(static_cast<std::size_t>(y) * 20 + x) * 3];
      wrong += got[0] != (colour >> 16 & 0xFF) || got[1] != (colour >> 8 & 0xFF) || got[2] != (colour & 0xFF);
    }
  EXPECT_EQ(wrong, 0);

  TempFolder deep;
  const std::string packed =
      PackPictures(deep, {MakePicture(16, 8, 24, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; })});
  const PillowFrame quarter = Thumbnail({"-s", "4", packed, deep / "t.png"}, deep / "t.png");
  ASSERT_EQ(quarter.width, 4);
  ASSERT_EQ(quarter.height, 2);
  EXPECT_EQ(quarter.rgb, std::vector<std::uint8_t>(4 * 2 * 3, 128));
}

TEST_F(DltThumbnail, AnFliFrameScalesAsImageMagickScalesIt) {
  const fs::path fli = fs::path(VORK_SAMPLES_DIR) / "fli" / "ANN2.FLI";
  REQUIRE_OR_SKIP(fs::exists(fli)) << "no sample " << fli;
  REQUIRE_OR_SKIP(FindTool("convert")) << "ImageMagick's convert";
  TempFolder folder;
  const PillowFrame thumbnail = Thumbnail({fli.string(), folder / "t.png"}, folder / "t.png");
  ASSERT_EQ(thumbnail.width, 256);
  ASSERT_EQ(thumbnail.height, 160);

  // ImageMagick's -scale is the same area mean; it rounds in its own way.
  ASSERT_EQ(RunDlt({"unpack", "--quiet", "--to", "0", "--format", "%03d.bmp", fli.string(), folder / "u"}).exitCode, 0);
  ASSERT_EQ(RunTool({*FindTool("convert"), folder / "u000.bmp", "-scale", "256x160!", folder / "m.png"}).exitCode, 0);
  std::optional<PillowPicture> magick = DecodeWithPillow(folder / "m.png");
  ASSERT_TRUE(magick && magick->frames[0].rgb.size() == thumbnail.rgb.size());
  int most = 0;
  for (std::size_t i = 0; i < thumbnail.rgb.size(); ++i)
    most = std::max(most, std::abs(thumbnail.rgb[i] - magick->frames[0].rgb[i]));
  EXPECT_LE(most, 1);
}

}  // namespace
