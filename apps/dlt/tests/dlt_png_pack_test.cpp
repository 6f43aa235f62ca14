// Sequences of PNG pictures written by Pillow, packed by dlt pack: the
// frames of the delta file are the pictures as Pillow reads them, at the
// depth the PNG reader gives each kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/pillow_frames.h"
#include "tests/requirements.h"

namespace {

// Writes three pictures folder/pNNN.png of the mode and bit depth given,
// each a little different from the one before.
constexpr const char* kSequenceScript = R"(
import sys
from PIL import Image
folder, mode, colours = sys.argv[1], sys.argv[2], int(sys.argv[3])
W, H = 21, 9
for k in range(3):
    im = Image.new(mode, (W, H))
    if mode == 'P':
        im.putpalette([c for i in range(colours) for c in ((i*73+20)%256, (i*151+5)%256, (255-i*29)%256)])
        im.putdata([(x*3 + y + (k if x < 5 else 0)) % colours for y in range(H) for x in range(W)])
    elif mode == 'RGBA':
        im.putdata([((x*11+k)%256, (y*23)%256, (x*y)%256, (x*40)%256) for y in range(H) for x in range(W)])
    else:
        im.putdata([(x*12 + y*5 + k*9) % 256 for y in range(H) for x in range(W)])
    im.save('%s/p%03d.png' % (folder, k))
)";

TEST(DltPackPng, PngSequencesPackIntoTheFramesPillowReads) {
  REQUIRE_OR_SKIP(PillowAvailable()) << "Pillow (python3-pil) for /usr/bin/python3";
  struct Case {
    const char* mode;
    const char* colours;
    int depth;  // of the key frame
  };
  for (const Case& c : {Case{"P", "2", 1}, Case{"P", "4", 4}, Case{"P", "16", 4}, Case{"P", "256", 8},
                        Case{"L", "0", 8}, Case{"RGBA", "0", 24}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.colours);
    TempFolder folder;
    ASSERT_EQ(RunPillowScript(kSequenceScript, {folder.path().string(), c.mode, c.colours}).exitCode, 0);
    const std::string packed = folder / "anim.dlt";
    ToolRun pack = RunDlt({"pack", "--quiet", "--format", "%03d.png", "--to", "2", folder / "p", packed});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    ToolRun unpack = RunDlt({"unpack", "--quiet", "--format", "%03d.bmp", packed, folder / "u"});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    const Bytes key = ReadFile(folder / "u000.bmp");
    ASSERT_GE(key.size(), 30u);
    EXPECT_EQ(GetU16(key, 28), c.depth);
    for (int k = 0; k < 3; ++k) {
      const std::string number = "00" + std::to_string(k);
      std::optional<PillowPicture> source = DecodeWithPillow(folder / ("p" + number + ".png"));
      std::optional<PillowPicture> frame = DecodeWithPillow(folder / ("u" + number + ".bmp"));
      ASSERT_TRUE(source && frame);
      EXPECT_EQ(frame->frames[0].rgb, source->frames[0].rgb) << "frame " << k;
    }
  }
}

TEST(DltPackPng, ADamagedPictureIsRefusedWithItsReason) {
  REQUIRE_OR_SKIP(PillowAvailable()) << "Pillow (python3-pil) for /usr/bin/python3";
  TempFolder folder;
  ASSERT_EQ(RunPillowScript(kSequenceScript, {folder.path().string(), "RGBA", "0"}).exitCode, 0);
  // The first picture's image data intact, only its chunk's stored CRC
  // wrong: the last byte before the end chunk (length 0, "IEND", CRC).
  const std::filesystem::path first = folder / "p000.png";
  Bytes damaged = ReadFile(first);
  ASSERT_GT(damaged.size(), 16u);
  damaged[damaged.size() - 13] ^= 0x01;
  WriteFile(first, damaged);
  ToolRun pack = RunDlt({"pack", "--quiet", "--format", "%03d.png", "--to", "2", folder / "p", folder / "a.dlt"});
  EXPECT_EQ(pack.exitCode, 1);
  EXPECT_EQ(pack.err, "dlt pack: Cannot load " + first.string() + ": chunk IDAT has a wrong CRC\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "a.dlt"));
}

}  // namespace
