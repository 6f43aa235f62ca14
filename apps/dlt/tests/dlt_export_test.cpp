// PNG pictures from dlt unpack and animated GIF files from dlt export, read
// back by Pillow and by ffmpeg: every frame must be exactly our decoding,
// which is the BMP pictures of dlt unpack (as Pillow reads them).
#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/ffmpeg_frames.h"
#include "tests/pillow_frames.h"
#include "tests/requirements.h"

namespace {

namespace fs = std::filesystem;

// The number is padded to three digits to match the "%03d" formats given to dlt: base "u", number
// 1 and ".png" name "u001.png" in the folder.
std::string Numbered(const TempFolder& folder, const std::string& base, int number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%03d%s", number, extension);
  return folder / (base + name);
}

// Our decoding of an animation: every frame dlt unpack writes as BMP (the
// closing delta or ring frame last), each as Pillow reads it.
std::vector<PillowFrame> OurFrames(const std::string& animation, const TempFolder& folder) {
  std::vector<PillowFrame> frames;
  // With --closing the result holds one frame more than the animation shows, so tests that compare
  // it with an exported GIF drop the last one first.
  ToolRun unpack = RunDlt({"unpack", "--quiet", "--closing", "--format", "%03d.bmp", animation, folder / "ref"});
  EXPECT_EQ(unpack.exitCode, 0) << unpack.err;
  // Counting stops at the first number without a file, so a gap shows up as a short list; callers
  // check the size or compare it with the other decoders' frame counts.
  for (int k = 0; fs::exists(Numbered(folder, "ref", k, ".bmp")); ++k) {
    std::optional<PillowPicture> frame = DecodeWithPillow(Numbered(folder, "ref", k, ".bmp"));
    EXPECT_TRUE(frame && frame->frames.size() == 1) << "frame " << k;
    // An unreadable picture yields an empty list, since ASSERT macros cannot be used in a function
    // that returns a value.
    if (!frame || frame->frames.size() != 1) return {};
    frames.push_back(frame->frames[0]);
  }
  return frames;
}

// The frames of a GIF file as it stores them.
struct GifImage {
  // The rectangle the image covers, in pixels from the top left corner of the GIF's screen.
  int left = 0, top = 0, width = 0, height = 0;
  // Whether the image brings its own colour table instead of using the global one.
  bool localColours = false;
};

// Walks the blocks of a GIF file: the screen, then extensions and images
// up to the trailer. Fails the test on a structure it cannot walk.
std::vector<GifImage> GifImages(const Bytes& gif) {
  std::vector<GifImage> images;
  // GIF stores 16-bit numbers low byte first. The bounds-checked at() turns a file that ends early
  // into an exception, which fails the test.
  auto u16 = [&](std::size_t at) { return gif.at(at) | gif.at(at + 1) << 8; };
  // Sub-blocks are a length byte followed by that many bytes, and a length of 0 ends the chain.
  // The result is the position just after that 0.
  auto skipSubBlocks = [&](std::size_t at) {
    while (gif.at(at) != 0) at += 1 + gif.at(at);
    return at + 1;
  };
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  // The signature takes 6 bytes and the screen descriptor 7, so the first table or block starts at
  // 13.
  std::size_t at = 13;
  // The low three bits n of the flags stand for 2^(n+1) colours of 3 bytes each: n = 7 gives 3 <<
  // 8 = 768 bytes to skip.
  if (gif.at(10) & 0x80) at += 3u << ((gif.at(10) & 7) + 1);
  while (at < gif.size() && gif.at(at) != 0x3B) {
    if (gif.at(at) == 0x21) {
      // An extension starts with 0x21 and a label byte; its sub-blocks follow those two.
      at = skipSubBlocks(at + 2);
    } else if (gif.at(at) == 0x2C) {
      GifImage image{u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7), (gif.at(at + 9) & 0x80) != 0};
      // The descriptor is 10 bytes long with its flags last, so after this step the flags stand at
      // at - 1, where the next line reads the table size.
      at += 10;
      if (image.localColours) at += 3u << ((gif.at(at - 1) & 7) + 1);
      // One byte, the LZW minimum code size, stands between the colour table and the image's
      // sub-blocks.
      at = skipSubBlocks(at + 1);
      images.push_back(image);
    } else {
      ADD_FAILURE() << "unknown GIF block " << int(gif.at(at)) << " at " << at;
      return images;
    }
  }
  // The loop ends at the trailer byte 0x3B or at the end of the data; only in the first case is at
  // still inside the file.
  EXPECT_LT(at, gif.size()) << "no trailer";
  return images;
}

// Holds the tests that compare against both outside decoders. Tests of exit codes and overwriting
// use plain TEST, so they run without Pillow or ffmpeg.
class DltPeerTools : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_OR_SKIP(PillowAvailable()) << "Pillow (python3-pil) for /usr/bin/python3";
    REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg";
  }
};

// Every frame of `gif` read by Pillow and by ffmpeg equals `expected`.
void ExpectGifFrames(const std::string& gif, const std::vector<PillowFrame>& expected, int durationMs) {
  // A failed ASSERT leaves only this helper, and the calling test goes on with its next statement.
  ASSERT_FALSE(expected.empty());
  const int width = expected[0].width, height = expected[0].height;
  std::optional<PillowPicture> pillow = DecodeWithPillow(gif);
  ASSERT_TRUE(pillow);
  ASSERT_EQ(pillow->frames.size(), expected.size());
  std::vector<std::vector<std::uint8_t>> ffmpeg;
  std::string errors;
  ASSERT_TRUE(DecodeWithFfmpeg(gif, width, height, ffmpeg, &errors)) << errors;
  // Both frame counts are settled before the loop, which indexes all three lists with the same k.
  ASSERT_EQ(ffmpeg.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(pillow->frames[k].rgb, expected[k].rgb) << "Pillow, frame " << k;
    EXPECT_EQ(ffmpeg[k], expected[k].rgb) << "ffmpeg, frame " << k;
    // GIF keeps delays in hundredths of a second, so durationMs has to be a multiple of 10.
    EXPECT_EQ(pillow->frames[k].duration, durationMs) << "frame " << k;
  }
}

TEST_F(DltPeerTools, UnpackWritesPngPicturesOfTheFramesColoursAndPixels) {
  struct Case {
    const char* type;
    int depth;
    int width, height;
  };
  for (const Case& c : {Case{"word", 1, 13, 5}, Case{"byte", 4, 13, 5}, Case{"dword", 8, 13, 5},
                        Case{"word", 24, 13, 5}, Case{"fli", 8, 320, 200}}) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.depth) + " bits");
    TempFolder folder;
    WriteSequence(folder, "p", 4, c.width, c.height, c.depth);
    const std::string packed = folder / "anim";
    ASSERT_EQ(RunDlt({"pack", "--quiet", "--type", c.type, folder / "p", packed}).exitCode, 0);
    const std::vector<PillowFrame> ours = OurFrames(packed, folder);
    // Four pictures were packed, and --closing adds the fifth frame.
    ASSERT_EQ(ours.size(), 5u);  // the closing delta or ring frame included, as for BMP pictures

    // Any case of ".png" asks for PNG pictures.
    ToolRun unpack = RunDlt({"unpack", "--quiet", "--closing", "--format", "%03d.Png", packed, folder / "u"});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    std::vector<std::vector<std::uint8_t>> ffmpeg;
    // ffmpeg expands the pattern itself and reads the numbered pictures as one stream, so its
    // frame k is picture k.
    ASSERT_TRUE(DecodeWithFfmpeg(folder / "u%03d.Png", c.width, c.height, ffmpeg));
    ASSERT_EQ(ffmpeg.size(), ours.size());
    for (std::size_t k = 0; k < ours.size(); ++k) {
      const std::string png = Numbered(folder, "u", static_cast<int>(k), ".Png");
      const Bytes bytes = ReadFile(png);
      // In a PNG file 8 bytes of signature, 8 of chunk length and type, and 8 of width and height
      // come first, which puts the bit depth at 24 and the colour type at 25.
      ASSERT_GE(bytes.size(), 26u);
      // PNG counts bits per channel, so a 24-bit picture has depth 8 with colour type 2 (RGB); the
      // others keep their depth with type 3 (palette).
      EXPECT_EQ(bytes[24], c.depth == 24 ? 8 : c.depth) << "bit depth, frame " << k;
      EXPECT_EQ(bytes[25], c.depth == 24 ? 2 : 3) << "colour type, frame " << k;
      std::optional<PillowPicture> pillow = DecodeWithPillow(png);
      ASSERT_TRUE(pillow && pillow->frames.size() == 1);
      const PillowFrame& frame = pillow->frames[0];
      EXPECT_EQ(frame.rgb, ours[k].rgb) << "Pillow, frame " << k;
      EXPECT_EQ(ffmpeg[k], ours[k].rgb) << "ffmpeg, frame " << k;
      if (c.depth != 24) {
        // The frame's whole colour table, each entry exactly.
        EXPECT_EQ(frame.mode, "P");
        // Three values for each of 2^depth colours: 6, 48 or 768. Only these are compared, because
        // either reader's list may be longer.
        const std::size_t colours = std::size_t{3} << c.depth;
        ASSERT_GE(ours[k].palette.size(), colours);
        ASSERT_GE(frame.palette.size(), colours);
        EXPECT_EQ(std::vector<int>(frame.palette.begin(), frame.palette.begin() + colours),
                  std::vector<int>(ours[k].palette.begin(), ours[k].palette.begin() + colours));
      }
    }
  }
}

TEST(DltUnpackPng, AnExistingPictureIsReplacedOnlyWithOverwrite) {
  TempFolder folder;
  WriteSequence(folder, "p", 3, 13, 5, 8);
  const std::string packed = folder / "anim.dlt";
  ASSERT_EQ(RunDlt({"pack", "--quiet", folder / "p", packed}).exitCode, 0);
  // The obstacle is picture 1, not 0: that picture 0 is missing after the refusal shows that the
  // names are checked before the first picture is written.
  const std::string second = Numbered(folder, "u", 1, ".png");
  WriteFile(second, Bytes{'o', 'l', 'd'});

  ToolRun refused = RunDlt({"unpack", "--quiet", "--format", "%03d.png", packed, folder / "u"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "dlt unpack: " + second + " exists; use --overwrite to replace it\n");
  EXPECT_FALSE(fs::exists(Numbered(folder, "u", 0, ".png")));  // nothing written
  EXPECT_EQ(ReadFile(second), (Bytes{'o', 'l', 'd'}));

  ToolRun replaced = RunDlt({"unpack", "--quiet", "--overwrite", "--format", "%03d.png", packed, folder / "u"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_NE(ReadFile(second), (Bytes{'o', 'l', 'd'}));
  // BMP pictures are replaced as before.
  EXPECT_EQ(RunDlt({"unpack", "--quiet", "--format", "%03d.png.bmp", packed, folder / "u"}).exitCode, 0);
  // This run meets the files of the run before and still succeeds without --overwrite. The name's
  // last extension decides, so ".png" in the middle does not make it a PNG picture.
  EXPECT_EQ(RunDlt({"unpack", "--quiet", "--format", "%03d.png.bmp", packed, folder / "u"}).exitCode, 0);
}

TEST_F(DltPeerTools, ExportWritesEveryFrameOfADeltaFileOnceWithItsDelay) {
  for (int depth : {1, 4, 8}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    TempFolder folder;
    WriteSequence(folder, "p", 5, 13, 5, depth);
    const std::string packed = folder / "anim.dlt";
    ASSERT_EQ(RunDlt({"pack", "--quiet", "--type", "byte", folder / "p", packed}).exitCode, 0);
    std::vector<PillowFrame> ours = OurFrames(packed, folder);
    ASSERT_EQ(ours.size(), 6u);
    ours.pop_back();  // the closing delta only leads back to the first frame

    ToolRun plain = RunDlt({"export", "--quiet", packed, folder / "a.gif"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Without --delay or --fps a delta file's frames last 40 ms.
    ExpectGifFrames(folder / "a.gif", ours, 40);
    EXPECT_EQ(DecodeWithPillow(folder / "a.gif")->loop, 0);  // for ever

    ToolRun slow = RunDlt({"export", "--quiet", "--delay", "70", "--loop", "3", packed, folder / "b.gif"});
    ASSERT_EQ(slow.exitCode, 0) << slow.err;
    ExpectGifFrames(folder / "b.gif", ours, 70);
    EXPECT_EQ(DecodeWithPillow(folder / "b.gif")->loop, 3);
    // The "-1" has to be taken as the value of --loop, although it begins with a dash like an
    // option.
    ASSERT_EQ(RunDlt({"export", "--quiet", "--loop", "-1", packed, folder / "c.gif"}).exitCode, 0);
    EXPECT_EQ(DecodeWithPillow(folder / "c.gif")->loop, -1);  // no loop extension: shown once
  }
}

TEST_F(DltPeerTools, ExportOfFliAndFlcFilesKeepsTheirSpeedAndPaletteChanges) {
  const fs::path samples = fs::path(VORK_SAMPLES_DIR) / "fli";
  REQUIRE_OR_SKIP(fs::is_directory(samples)) << "no samples at " << samples;
  struct Case {
    const char* file;
    // Whole hundredths remain: 10/70 s is 142.9 ms and becomes 140, 50/70 s is 714.3 ms and
    // becomes 710, and 171 ms becomes 170.
    int durationMs;  // the header's speed in GIF hundredths of a second
  };
  // FLI speed 10/70 s and 50/70 s; FLC speed 171 ms.
  for (const Case& c : {Case{"UNTITLED.F", 140}, Case{"serenity.fli", 710}, Case{"2422.flc", 170}}) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    const std::string animation = (samples / c.file).string();
    std::vector<PillowFrame> ours = OurFrames(animation, folder);
    // With the ring frame gone at least two frames are left, so there is a later frame to compare
    // with the first.
    ASSERT_GE(ours.size(), 3u);
    ours.pop_back();  // the ring frame
    ToolRun run = RunDlt({"export", "--quiet", animation, folder / "a.gif"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectGifFrames(folder / "a.gif", ours, c.durationMs);

    // A frame whose colours differ from the first frame's carries its own table.
    const std::vector<GifImage> images = GifImages(ReadFile(folder / "a.gif"));
    // One stored image for each frame lets images[k] be matched with ours[k] below.
    ASSERT_EQ(images.size(), ours.size());
    for (std::size_t k = 0; k < ours.size(); ++k)
      EXPECT_EQ(images[k].localColours, ours[k].palette != ours[0].palette) << "frame " << k;
  }
}

TEST_F(DltPeerTools, ExportStoresTheRectangleThatChanged) {
  TempFolder folder;
  // The largest value is 19 * 3 + 9 * 7 = 120, so adding 1 to mark a changed pixel stays within 8
  // bits.
  const auto base = [](int x, int y) { return static_cast<std::uint32_t>(x * 3 + y * 7); };
  const std::vector<TestPicture> pictures = {
      MakePicture(20, 10, 8, base),
      MakePicture(20, 10, 8, [&](int x, int y) { return base(x, y) + (x >= 3 && x <= 6 && y >= 2 && y <= 4); }),
      MakePicture(20, 10, 8, [&](int x, int y) { return base(x, y) + (x >= 3 && x <= 6 && y >= 2 && y <= 4); }),
      MakePicture(
          20, 10, 8,
          [&](int x, int y) { return base(x, y) + (x >= 3 && x <= 6 && y >= 2 && y <= 4) + (x == 19 && y == 9); }),
  };
  for (std::size_t k = 0; k < pictures.size(); ++k)
    WriteFile(Numbered(folder, "p", static_cast<int>(k), ".PIC"), pictures[k].BmpFile());
  const std::string packed = folder / "anim.dlt";
  ASSERT_EQ(RunDlt({"pack", "--quiet", folder / "p", packed}).exitCode, 0);
  ASSERT_EQ(RunDlt({"export", "--quiet", packed, folder / "a.gif"}).exitCode, 0);
  std::vector<PillowFrame> ours = OurFrames(packed, folder);
  ours.pop_back();
  ExpectGifFrames(folder / "a.gif", ours, 40);

  const std::vector<GifImage> images = GifImages(ReadFile(folder / "a.gif"));
  ASSERT_EQ(images.size(), 4u);
  // Left, top, width and height. The first frame is stored whole; the second changes x 3 to 6 and
  // y 2 to 4, a 4 by 3 rectangle; the third equals the second and still needs an image to carry
  // its delay, so it gets a single pixel; the fourth changes only the pixel at 19, 9.
  const int expected[4][4] = {{0, 0, 20, 10}, {3, 2, 4, 3}, {0, 0, 1, 1}, {19, 9, 1, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(images[k].left, expected[k][0]) << "frame " << k;
    EXPECT_EQ(images[k].top, expected[k][1]) << "frame " << k;
    EXPECT_EQ(images[k].width, expected[k][2]) << "frame " << k;
    EXPECT_EQ(images[k].height, expected[k][3]) << "frame " << k;
    EXPECT_FALSE(images[k].localColours);
  }
}

// A 24-bit delta file of fewer than 256 colours: the palette made for it
// holds them all, so the GIF shows exactly the frames, dithered or not;
// --fps sets the frames' time.
TEST_F(DltPeerTools, TrueColourDeltaFilesOfFewColoursExportExactly) {
  TempFolder folder;
  WriteSequence(folder, "p", 4, 13, 5, 24);
  const std::string packed = folder / "anim.dlt";
  ASSERT_EQ(RunDlt({"pack", "--quiet", "--to", "3", folder / "p", packed}).exitCode, 0);
  std::vector<PillowFrame> ours = OurFrames(packed, folder);
  ASSERT_EQ(ours.size(), 5u);
  ours.pop_back();  // the closing delta
  // Both passes write the same a.gif, which is why the command carries --overwrite.
  for (const char* dither : {"none", "fs"}) {
    SCOPED_TRACE(dither);
    ToolRun run =
        RunDlt({"export", "--quiet", "--overwrite", "--fps", "20", "--dither", dither, packed, folder / "a.gif"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 20 frames per second make 1000 / 20 = 50 ms a frame.
    ExpectGifFrames(folder / "a.gif", ours, 50);
  }
  // --fps and --delay both set the frame time, so giving the two together is a usage error with
  // exit code 2, as is an unknown dither name. Neither may leave an output file.
  ToolRun both = RunDlt({"export", "--quiet", "--fps", "20", "--delay", "30", packed, folder / "b.gif"});
  EXPECT_EQ(both.exitCode, 2);
  ToolRun badDither = RunDlt({"export", "--quiet", "--dither", "ordered", packed, folder / "b.gif"});
  EXPECT_EQ(badDither.exitCode, 2);
  EXPECT_FALSE(fs::exists(folder / "b.gif"));
}

// A 24-bit delta file of many colours gets a palette of 256 that keeps its
// frames close (ffmpeg's reading of the GIF against our decoding).
TEST_F(DltPeerTools, TrueColourDeltaFilesOfManyColoursGetAPalette) {
  TempFolder folder;
  const int width = 64, height = 48;
  for (int n = 0; n < 3; ++n) {
    // The headers take 14 + 40 = 54 bytes. A row is 64 * 3 = 192 bytes, already a multiple of 4,
    // so no row padding is needed; another width could need it.
    Bytes bmp(54 + static_cast<std::size_t>(width) * height * 3, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The header numbers are stored low byte first and each fits in one byte, so the zeros from
    // the constructor fill the rest. Set here are the pixel offset, header size, width, height,
    // planes and bits per pixel.
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = width;
    bmp[22] = height;
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = bmp.data() + 54 + (static_cast<std::size_t>(y) * width + x) * 3;
        // Blue and green alone differ for every pixel, which gives 64 * 48 = 3072 colours a
        // picture, far over 256. Red moves with n, so the pictures differ; in the last one it
        // wraps in a corner, where (63 + 47 + 20) * 2 = 260 is stored as 4.
        p[0] = static_cast<std::uint8_t>(x * 4);
        p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = static_cast<std::uint8_t>((x + y + 10 * n) * 2);
      }
    WriteFile(Numbered(folder, "g", n, ".PIC"), bmp);
  }
  const std::string packed = folder / "anim.dlt";
  ASSERT_EQ(RunDlt({"pack", "--quiet", "--to", "2", folder / "g", packed}).exitCode, 0);
  ToolRun run = RunDlt({"export", "--quiet", packed, folder / "a.gif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // This list also holds the closing frame, which the GIF does not, so the loop below stops after
  // three.
  const std::vector<PillowFrame> ours = OurFrames(packed, folder);
  std::vector<std::vector<std::uint8_t>> theirs;
  ASSERT_TRUE(DecodeWithFfmpeg(folder / "a.gif", width, height, theirs));
  ASSERT_EQ(theirs.size(), 3u);
  double sum = 0;
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t i = 0; i < theirs[k].size(); ++i) {
      const double d = double(theirs[k][i]) - double(ours[k].rgb[i]);
      sum += d * d;
    }
  // The squared error is averaged over 3 frames * 64 * 48 pixels * 3 channels = 27648 values. The
  // limit of 28 dB corresponds to a mean squared error of about 103, or roughly 10 levels of 255.
  const double psnr = 10 * std::log10(255.0 * 255.0 * 3 * width * height * 3 / sum);
  EXPECT_GT(psnr, 28.0);  // 30.9 dB here; a wrong remap falls far below
}

TEST(DltExport, RefusesExistingOutputs) {
  TempFolder folder;
  const std::string packed = folder / "anim.dlt";
  WriteSequence(folder, "q", 2, 13, 5, 8);
  ASSERT_EQ(RunDlt({"pack", "--quiet", "--overwrite", folder / "q", packed}).exitCode, 0);
  WriteFile(folder / "a.gif", Bytes{'o', 'l', 'd'});
  ToolRun refused = RunDlt({"export", "--quiet", packed, folder / "a.gif"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "dlt export: " + (folder / "a.gif") + " exists; use --overwrite to replace it\n");
  // The old bytes must survive, so the refusal has to come before the output is opened for
  // writing.
  EXPECT_EQ(ReadFile(folder / "a.gif"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(RunDlt({"export", "--quiet", "--overwrite", packed, folder / "a.gif"}).exitCode, 0);
  // The placeholder is 3 bytes long, so a larger file shows that it was replaced.
  EXPECT_EQ(ReadFile(folder / "a.gif").size() > 3, true);
}

}  // namespace
