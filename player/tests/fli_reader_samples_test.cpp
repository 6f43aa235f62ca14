// The FLI/FLC reader on the real files in the samples folder, and on files
// built here for the cases no sample of a known licence holds (large FLCs
// of many DELTA_FLC packets, odd unpadded chunk sizes, 0xF5FA frames, a
// header of zeros): every file that should play decodes frame for frame to
// what Debian's ffmpeg makes of it, and every damaged or unsupported one is
// refused with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "convert/flc_chunks.h"
#include "player/tests/fli_test_support.h"
#include "tests/ffmpeg_frames.h"
#include "tests/requirements.h"
#include "tests/scripted_host.h"
#include "tests/temp_folder.h"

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
    // Its byte-run chunk counts a pad byte that its frame does not.
    {"serenity.fli", 320, 200, 3, Compare::SixBits, true},
    {"2422.flc", 320, 200, 28, Compare::Exact, true},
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

void ExpectDecodesAsFfmpegDoes(const std::filesystem::path& path, const PlayableCase& c) {
  ScriptedHost host;
  Decoded ours;
  ASSERT_TRUE(OpenAndPlay(path, host, ours));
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
  ASSERT_TRUE(DecodeWithFfmpeg(path.string(), c.width, c.height, theirs, &errors)) << errors;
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

TEST_P(FliSamples, DecodesEveryFrameAsFfmpegDoes) {
  ExpectDecodesAsFfmpegDoes(SampleFolder() / GetParam().file, GetParam());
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

// ---------------------------------------------------------------------------
// Built files

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
}

// An FLC of `pictures` pictures whose changes are scattered pixels and short
// strokes: lines of many DELTA_FLC packets.
Bytes ScatteredChangesFlc(int width, int height, int pictures) {
  std::vector<Bytes> indexes;
  Bytes picture(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(x ^ y);
  std::uint32_t seed = 7;
  for (int n = 0; n < pictures; ++n) {
    indexes.push_back(picture);
    for (int i = 0; i < width * height / 40; ++i) {
      seed = seed * 1103515245 + 12345;
      const std::size_t at = (seed >> 8) % picture.size();
      for (int k = 0; k < 1 + static_cast<int>(seed % 5) && at + k < picture.size(); ++k)
        picture[at + k] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  FlcPalette palette{};
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<IndexedRows> rows;
  for (const Bytes& p : indexes) rows.push_back(IndexedRows{p.data(), width, width, height});
  return EncodeFlcAnimation(rows, std::vector<FlcPalette>(rows.size(), palette), 72);
}

Bytes Colour64Chunk(int shift) {
  Bytes payload;
  PutU16(payload, 1);
  payload.push_back(0);
  payload.push_back(0);
  for (int i = 0; i < 768; ++i) payload.push_back(static_cast<std::uint8_t>((i + shift) % 64));
  return FliChunk(kFliColor64, payload);
}

// A 320 x 200 FLI picture of byte runs: line y of colour y % 7, ending in a
// literal of `lastLiteral` bytes on line 0 (1 on the others).
Bytes ByteRunChunk(int lastLiteral) {
  Bytes payload;
  for (int y = 0; y < 200; ++y) {
    const int literal = y == 0 ? lastLiteral : 1;
    const int run = 320 - literal;
    payload.push_back(3);
    payload.push_back(127);
    payload.push_back(static_cast<std::uint8_t>(y % 7));
    payload.push_back(127);
    payload.push_back(static_cast<std::uint8_t>(y % 7));
    payload.push_back(static_cast<std::uint8_t>(run - 254));
    payload.push_back(static_cast<std::uint8_t>(y % 7));
    // one packet more: the literal
    payload[payload.size() - 7] = 4;
    payload.push_back(static_cast<std::uint8_t>(-literal));
    for (int i = 0; i < literal; ++i) payload.push_back(static_cast<std::uint8_t>(9 + i));
  }
  return FliChunk(kFliByteRun, payload);
}

// DELTA_FLI: line `line` gets `bytes` new bytes at column 10.
Bytes LineChunk(int line, int bytes, std::uint8_t value) {
  Bytes payload;
  PutU16(payload, static_cast<std::uint16_t>(line));
  PutU16(payload, 1);
  payload.push_back(1);
  payload.push_back(10);
  payload.push_back(static_cast<std::uint8_t>(bytes));
  for (int i = 0; i < bytes; ++i) payload.push_back(value);
  return FliChunk(kFliDeltaFli, payload);
}

Bytes FliFile(const std::vector<Bytes>& frames) {
  Bytes file = FliFileHeader(kFliMagic, 320, 200);
  for (const Bytes& f : frames) PutBytes(file, f);
  file[0] = static_cast<std::uint8_t>(file.size());
  file[1] = static_cast<std::uint8_t>(file.size() >> 8);
  file[2] = static_cast<std::uint8_t>(file.size() >> 16);
  file[6] = static_cast<std::uint8_t>(frames.size() - 1);
  return file;
}

TEST(FliBuiltFiles, DecodeEveryFrameAsFfmpegDoes) {
  TempFolder folder;
  struct Built {
    PlayableCase c;
    Bytes bytes;
  };
  // Frames of odd sizes, unpadded: the next frame starts right after.
  const Bytes oddFirst = FliFrame({Colour64Chunk(0), ByteRunChunk(2)});
  ASSERT_EQ(oddFirst.size() % 2, 1u);
  std::vector<Bytes> odd = {oddFirst};
  for (int n = 1; n < 6; ++n) odd.push_back(FliFrame({Colour64Chunk(n), LineChunk(20 * n, 1 + 2 * (n % 2), 50)}));
  odd.push_back(FliFrame({Colour64Chunk(0), LineChunk(20, 3, 0), LineChunk(60, 3, 5)}));
  // Later frames of magic 0xF5FA, which some writers of FLI files used.
  std::vector<Bytes> f5fa = {FliFrame({Colour64Chunk(0), ByteRunChunk(1)})};
  for (int n = 1; n < 5; ++n) f5fa.push_back(FliFrame({LineChunk(30 * n, 4, 60)}, n % 2 ? 0xF5FA : 0xF1FA));
  const Built built[] = {
      {{"many DELTA_FLC packets, 360 x 280", 360, 280, 41, Compare::Exact, true}, ScatteredChangesFlc(360, 280, 40)},
      {{"many DELTA_FLC packets, 640 x 480", 640, 480, 7, Compare::Exact, true}, ScatteredChangesFlc(640, 480, 6)},
      {{"odd chunk sizes", 320, 200, 7, Compare::SixBits, false}, FliFile(odd)},
      {{"0xF5FA frames", 320, 200, 5, Compare::SixBits, false}, FliFile(f5fa)},
  };
  for (const Built& b : built) {
    SCOPED_TRACE(b.c.file);
    const std::filesystem::path path = folder / "built.fli";
    WriteBytes(path, b.bytes);
    ExpectDecodesAsFfmpegDoes(path, b.c);
  }
}

TEST(FliBuiltFiles, AnFlcHeaderOfZerosIsRefused) {
  // The magic and the depth only: no size, frames, width, height or speed;
  // then a frame that would decode as 640 x 480.
  Bytes file = FliFileHeader(kFlcMagic, 0, 0);
  Bytes pixels;
  for (int y = 0; y < 480; ++y) {
    pixels.push_back(6);
    for (int i = 0; i < 5; ++i) {
      pixels.push_back(127);
      pixels.push_back(3);
    }
    pixels.push_back(5);
    pixels.push_back(3);
  }
  PutBytes(file, FliFrame({FliChunk(kFliColor256, {1, 0, 0, 0}), FliChunk(kFliByteRun, pixels)}));
  FilePtr stream = MemoryStream(file);
  ScriptedHost host;
  PlayerState state;
  EXPECT_EQ(OpenFli(&host, stream.get(), state), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kFliSizeError);
}

}  // namespace
