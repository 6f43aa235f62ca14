// The FLI/FLC reader on the real files in the samples folder: every file
// that should play decodes frame for frame to what Debian's ffmpeg makes of
// it, and every damaged or unsupported one is refused with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "player/tests/fli_test_support.h"
#include "tests/ffmpeg_frames.h"
#include "tests/requirements.h"
#include "tests/scripted_host.h"

namespace {

std::filesystem::path SampleFolder() { return std::filesystem::path(VORK_SAMPLES_DIR) / "fli"; }

// How our frames compare with ffmpeg's.
enum class Compare {
  Exact,    // 8-bit colours (COLOR_256)
  SixBits,  // COLOR_64: the format multiplies by 4, ffmpeg replicates bits
  None,     // ffmpeg does not decode the file the format's way (see the case)
};

struct PlayableCase {
  const char* file;
  int width;
  int height;
  int frames;  // the first frame and every frame of one pass, ring included
  Compare compare;
  bool ringGivesFirst;  // the last frame of a pass equals the first
};
// ctest lists a case by its file rather than by its bytes.
void PrintTo(const PlayableCase& c, std::ostream* out) { *out << c.file; }

const PlayableCase kPlayable[] = {
    {"a.fli", 320, 200, 385, Compare::SixBits, true},
    {"ANN2.FLI", 320, 200, 20, Compare::SixBits, true},
    {"UNTITLED.F", 320, 200, 24, Compare::SixBits, true},
    {"malev2.fli", 320, 200, 102, Compare::SixBits, true},
    {"test2.fli", 320, 200, 91, Compare::SixBits, false},  // its ring frame does not give back the first
    // Its byte-run chunk counts a pad byte that its frame does not.
    {"serenity.fli", 320, 200, 3, Compare::SixBits, true},
    {"2422.flc", 320, 200, 28, Compare::Exact, true},
    {"num3.fli", 640, 480, 7, Compare::Exact, true},
    {"v02s4.fli", 360, 280, 41, Compare::Exact, true},
    {"SUN.CEL", 146, 140, 11, Compare::SixBits, true},
    {"APWCOL.CEL", 161, 193, 2, Compare::Exact, true},
    {"CLIPTEXT.CEL", 321, 74, 2, Compare::Exact, true},
    // Its FLI_COPY chunk holds 46 of the 48 bytes of the picture; ffmpeg
    // skips such a chunk, we copy what it holds.
    {"S-BULLET.CEL", 8, 6, 2, Compare::None, true},
    // Written without the last pad byte of the frame; ffmpeg gives up on it.
    {"hopper.fli", 128, 128, 1, Compare::None, true},
    {"hopper_palette_chunk_second.fli", 128, 128, 1, Compare::None, true},
};

struct Decoded {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<Bytes> blocks;  // first frame, then every frame of one pass
};

bool OpenAndPlay(const std::filesystem::path& path, ScriptedHost& host, Decoded& out) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  PlayerState state;
  if (!OpenFli(&host, file.get(), state)) return false;
  out.width = DibWidth(*state.dib);
  out.height = DibHeight(*state.dib);
  out.stride = state.dib->stride;
  out.blocks.push_back(DibBlock(*state.dib));
  CollectingPlayback playback(state);
  PlayFli(playback, state);
  for (auto& shot : playback.shots) out.blocks.push_back(std::move(shot.block));
  return true;
}

class FliSamples : public ::testing::TestWithParam<PlayableCase> {
 protected:
  void SetUp() override {
    REQUIRE_OR_SKIP(std::filesystem::is_directory(SampleFolder())) << "no samples folder at " << SampleFolder();
  }
};

TEST_P(FliSamples, DecodesEveryFrameAsFfmpegDoes) {
  const PlayableCase& c = GetParam();
  ScriptedHost host;
  Decoded ours;
  ASSERT_TRUE(OpenAndPlay(SampleFolder() / c.file, host, ours));
  EXPECT_TRUE(host.shown.empty()) << host.shown.front().text;
  EXPECT_EQ(ours.width, c.width);
  EXPECT_EQ(ours.height, c.height);
  EXPECT_EQ(ours.stride, (static_cast<std::size_t>(c.width) + 3) / 4 * 4);
  ASSERT_EQ(static_cast<int>(ours.blocks.size()), c.frames);
  if (c.ringGivesFirst && ours.blocks.size() > 1) {
    EXPECT_TRUE(ours.blocks.back() == ours.blocks.front()) << "the ring frame gives back the first frame";
  }

  if (c.compare == Compare::None) return;
  REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg is not installed";
  std::vector<Bytes> theirs;
  std::string errors;
  ASSERT_TRUE(DecodeWithFfmpeg((SampleFolder() / c.file).string(), c.width, c.height, theirs, &errors)) << errors;
  ASSERT_EQ(theirs.size(), ours.blocks.size());
  for (std::size_t f = 0; f < theirs.size(); ++f) {
    const Bytes rgb = BlockToRgb(ours.blocks[f], ours.width, ours.height, ours.stride);
    ASSERT_EQ(rgb.size(), theirs[f].size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      const bool same = c.compare == Compare::Exact ? rgb[i] == theirs[f][i] : (rgb[i] >> 2) == (theirs[f][i] >> 2);
      if (!same) ++differing;
    }
    ASSERT_EQ(differing, 0u) << c.file << " frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Playable, FliSamples, ::testing::ValuesIn(kPlayable), [](const auto& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(FliSamplesRefused, DamagedAndUnsupportedFilesAreRefusedWithTheirMessage) {
  REQUIRE_OR_SKIP(std::filesystem::is_directory(SampleFolder())) << "no samples folder at " << SampleFolder();
  struct Refused {
    const char* file;
    std::vector<std::string> messages;
  };
  const Refused cases[] = {
      // Truncated: the frame's size runs past the end of the file and its
      // FLI_COPY chunk has size 0.
      {"crash-5762152299364352.fli", {kFliReadError}},
      // Depth 0 is corrected with a warning; the FLI_COPY chunk runs past its frame.
      {"fli_overflow.fli", {"Warning: FLI depth correction from 0 to 8", kFliChunkError}},
      // An FLI of 4097 x 4941.
      {"timeout-9139147ce93e20eb14088fe238e541443ffd64b3.fli", {kFliSizeError}},
      // FLC headers without a width and height.
      {"TEST.CEL", {kFliSizeError}},
      {"shiny.flc", {kFliSizeError}},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.file);
    FilePtr file(std::fopen((SampleFolder() / c.file).c_str(), "rb"));
    ASSERT_TRUE(file);
    ScriptedHost host;
    PlayerState state;
    EXPECT_EQ(OpenFli(&host, file.get(), state), 0);
    EXPECT_FALSE(state.dib);
    ASSERT_EQ(host.shown.size(), c.messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(host.shown[i].text, c.messages[i]);
      EXPECT_EQ(host.shown[i].caption, kPlayerCaption);
    }
  }
}

TEST(FliSamplesChunkOrder, PaletteBeforeOrAfterThePixelsGivesTheSameFrame) {
  REQUIRE_OR_SKIP(std::filesystem::is_directory(SampleFolder())) << "no samples folder at " << SampleFolder();
  ScriptedHost host;
  Decoded first, second;
  ASSERT_TRUE(OpenAndPlay(SampleFolder() / "hopper.fli", host, first));
  ASSERT_TRUE(OpenAndPlay(SampleFolder() / "hopper_palette_chunk_second.fli", host, second));
  EXPECT_TRUE(first.blocks.front() == second.blocks.front());
}

}  // namespace
