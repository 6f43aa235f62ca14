// The conversion run on small BMP sequences, driven by a host that plays the
// dialog: the files it writes are decoded frame by frame as the player does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "convert/fli_writer.h"
#include "convert/picture_names.h"
#include "convert/tests/run_fixtures.h"
#include "tests/ffmpeg_frames.h"
#include "tests/file_size_limit.h"
#include "tests/pipe_watchdog.h"
#include "tests/requirements.h"
#include "tests/temp_folder.h"
#include "tests/test_picture.h"

namespace fs = std::filesystem;

namespace {

class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = (folder.path() / "walk").string();
    output = (folder.path() / "walk.dlt").string();
  }

  std::vector<TestPicture> Pictures(int count, int width = 8, int height = 5) {
    std::vector<TestPicture> pictures;
    for (int i = 0; i < count; ++i) pictures.push_back(PatternPicture(width, height, i));
    return pictures;
  }

  int Run(int first, int last, int type, const std::string& format = "%03d.bmp") {
    host.SetRun(prefix, output, format, first, last, type);
    return host.Convert(run);
  }

  TempFolder folder;
  RunHost host;
  ConverterBoxes observer{host};
  ConverterState run;
  std::string prefix;
  std::string output;
};

// The frames a player sees: the key frame, one frame per delta, and after
// the closing delta the key frame again.
std::vector<Bytes> ExpectedLoop(const std::vector<TestPicture>& taken) {
  std::vector<Bytes> frames;
  for (const TestPicture& picture : taken) frames.push_back(picture.FramePixels());
  frames.push_back(taken.front().FramePixels());
  return frames;
}

TEST_F(ConversionRunTest, EveryDeltaTypeRebuildsTheSequenceAndLoopsBackToTheKeyFrame) {
  const std::vector<TestPicture> pictures = Pictures(4, 10, 6);
  WriteSequence(prefix, 0, pictures);
  for (int type : {kByteDelta, kWordDelta, kDWordDelta}) {
    SCOPED_TRACE(type);
    fs::remove(output);
    EXPECT_EQ(Run(0, 3, type), 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop(pictures));

    const std::vector<ChunkInfo> chunks = ListChunks(ReadFile(output));
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].id, "RVRS");
    EXPECT_EQ(chunks[1].id, "RHDR");
    EXPECT_EQ(chunks[2].id, "RPAL");
    EXPECT_EQ(chunks[3].id, "RKEY");
    EXPECT_EQ(CountChunks(chunks, "RDLT"), 4);  // three later frames and the closing delta
    EXPECT_EQ(run.framesWritten, 4);
    EXPECT_EQ(host.statuses.back(), kStatusEnd);
  }
}

TEST_F(ConversionRunTest, StatusLineNamesThePictureTheFramesWrittenAndTheFileLength) {
  WriteSequence(prefix, 0, Pictures(3));
  Run(0, 2, kDWordDelta);
  // The length of the file up to its first delta chunk, and up to its last.
  const std::vector<ChunkInfo> chunks = ListChunks(ReadFile(output));
  ASSERT_EQ(chunks.size(), 7u);
  std::int64_t keyEnd = 12, lastStart = 12;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i < 4) keyEnd += 8 + chunks[i].size;
    lastStart += 8 + chunks[i].size;
  }
  EXPECT_EQ(host.statuses, (std::vector<std::string>{
                               prefix + "000.bmp: 0 frames, 12 bytes",  // the form's start
                               // after the header and key frame chunks
                               prefix + "001.bmp: 0 frames, " + std::to_string(keyEnd) + " bytes",
                               prefix + "002.bmp: 1 frame, " + std::to_string(keyEnd + 8 + chunks[4].size) + " bytes",
                               // the first picture again, for the closing delta
                               prefix + "000.bmp: 2 frames, " + std::to_string(lastStart) + " bytes",
                               kStatusEnd,
                           }));
}

TEST_F(ConversionRunTest, OneFrameGivesAKeyFrameAndOneEmptyDelta) {
  WriteSequence(prefix, 4, Pictures(1));
  EXPECT_EQ(Run(4, 4, kByteDelta), 1);
  const std::vector<ChunkInfo> chunks = ListChunks(ReadFile(output));
  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks[4].id, "RDLT");
  EXPECT_EQ(chunks[4].size, 4u);
}

TEST_F(ConversionRunTest, ReversedRangeRunsDownward) {
  const std::vector<TestPicture> pictures = Pictures(6);
  WriteSequence(prefix, 5, pictures);  // picture i is number 5 + i
  EXPECT_EQ(Run(10, 5, kWordDelta), 1);
  std::vector<TestPicture> taken(pictures.rbegin(), pictures.rend());  // 10, 9, ..., 5
  EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop(taken));
}

TEST_F(ConversionRunTest, MissingPictureEndsTheSequenceNormally) {
  const std::vector<TestPicture> pictures = Pictures(5);
  WriteSequence(prefix, 0, pictures);
  EXPECT_EQ(Run(0, 1000000, kDWordDelta), 1);
  EXPECT_FALSE(run.failed);
  EXPECT_TRUE(run.outputKept);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Cannot load " + prefix + "005.bmp");
  EXPECT_EQ(host.shown[0].caption, kConverterCaption);
  EXPECT_EQ(host.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(host.shown[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop(pictures));
}

TEST_F(ConversionRunTest, MissingFirstPictureDeletesTheOutput) {
  EXPECT_EQ(Run(0, 3, kDWordDelta), 0);
  EXPECT_TRUE(run.failed);
  EXPECT_FALSE(run.outputKept);
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Cannot load " + prefix + "000.bmp"});
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(host.statuses.back(), kStatusEnd);
}

// A picture its reader refuses gets the box of a picture that cannot be
// loaded, its name alone; the reader's reason goes with the message for a
// terminal to give.
TEST_F(ConversionRunTest, ARefusedPicturesBoxNamesItAloneAndTheMessageKeepsTheReason) {
  // A BMP of 24-bit run-length data (OS/2 compression 4, RLE24) after the
  // 64-byte OS/2 2.x header.
  Bytes bmp = {'B', 'M'};
  auto put32 = [&bmp](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  for (std::uint32_t v : {14u + 64u + 4u, 0u, 14u + 64u, 64u, 1u, 1u}) put32(v);
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  put32(4);
  bmp.resize(14 + 64, 0);
  bmp.insert(bmp.end(), {0, 1, 0, 0});
  WriteFile(prefix + "000.bmp", bmp);
  struct Kept : ConversionObserver {
    std::vector<ConversionMessage> messages;
    void PictureTaken(const std::string&, std::uint16_t, std::int64_t) override {}
    void FrameWritten(std::uint16_t, std::int64_t) override {}
    bool MayOverwrite(const std::string&) override { return true; }
    void Message(const ConversionMessage& message) override { messages.push_back(message); }
    void RunEnded(const ConversionEnd&) override {}
    bool RetryAfterDiskFull() override { return false; }
  } kept;
  // The boxes as the dialog shows them.
  EXPECT_EQ(Run(0, 0, kDWordDelta), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Cannot load " + prefix + "000.bmp");
  EXPECT_EQ(host.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(host.shown[0].buttons, MessageButtons::Ok);
  run = ConverterState{};
  EXPECT_EQ(ConvertSequence(host.parameters, kept, run), 0);
  ASSERT_EQ(kept.messages.size(), 1u);
  EXPECT_EQ(kept.messages[0].text, host.shown[0].text);
  EXPECT_EQ(kept.messages[0].reason, "RLE24 is not read");
}

// A Targa picture of 2 x 2 pixels of 24 bits, uncompressed, its rows as
// stored (`first` first) and the origin bits of `descriptor`.
Bytes TwoRowTarga(std::uint8_t descriptor, const Bytes& first, const Bytes& second) {
  Bytes b(18, 0);
  b[2] = 2;    // true colour
  b[12] = 2;   // width
  b[14] = 2;   // height
  b[16] = 24;  // bits a pixel
  b[17] = descriptor;
  b.insert(b.end(), first.begin(), first.end());
  b.insert(b.end(), second.begin(), second.end());
  return b;
}

// Targa rows stored top first under a header that declares the bottom
// origin (0) come out right side up only when the run is told the first
// stored row is the top one; by default they follow the header. The frame
// holds its bottom row first, each padded to 8 bytes. Both with the run
// loading its pictures and with loaders ahead of it.
TEST_F(ConversionRunTest, TargaRowsFollowTheHeaderOrTheFirstStoredRowWhenToldSo) {
  const Bytes top = {1, 2, 3, 4, 5, 6};
  const Bytes bottom = {7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 3; ++i) WriteFile(prefix + "00" + std::to_string(i) + ".tga", TwoRowTarga(0, top, bottom));
  auto frame = [](const Bytes& lower, const Bytes& upper) {
    Bytes f = lower;
    f.insert(f.end(), {0, 0});
    f.insert(f.end(), upper.begin(), upper.end());
    f.insert(f.end(), {0, 0});
    return f;
  };
  struct Case {
    TargaOrigin origin;
    int jobs;
    bool upright;
  } cases[] = {{TargaOrigin::File, 1, false},
               {TargaOrigin::Top, 1, true},
               {TargaOrigin::Top, 3, true},
               {TargaOrigin::File, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << (c.origin == TargaOrigin::Top) << ", jobs " << c.jobs);
    fs::remove(output);
    run = ConverterState{};
    host.SetRun(prefix, output, "%03d.tga", 0, 2, kDWordDelta);
    host.parameters.jobs = c.jobs;
    host.parameters.pictureLoad.targaOrigin = c.origin;
    ASSERT_EQ(host.Convert(run), 1);
    const Bytes expected = c.upright ? frame(bottom, top) : frame(top, bottom);
    EXPECT_EQ(DecodeDeltaFile(output), std::vector<Bytes>(4, expected));
  }
}

// A cancelled run keeps the frames written and ends them with the closing
// delta, so they play right pass after pass; the run fails.
TEST_F(ConversionRunTest, CancelKeepsTheFramesWrittenAndEndsThemWithTheClosingDelta) {
  const std::vector<TestPicture> pictures = Pictures(6);
  WriteSequence(prefix, 0, pictures);
  // Cancel arrives while the third frame's turn pumps the messages; that
  // frame is still finished.
  host.onPump = [this](int turn) {
    if (turn == 1) RequestCancel(run);
  };
  EXPECT_EQ(Run(0, 5, kByteDelta), 0);
  EXPECT_TRUE(run.failed);
  EXPECT_TRUE(run.outputKept);
  const Bytes file = ReadFile(output);
  EXPECT_EQ(CountChunks(ListChunks(file), "RDLT"), 3);  // two later frames and the closing delta
  // The form's size counts everything after its first 8 bytes.
  EXPECT_EQ(std::uint32_t{file[4]} | std::uint32_t{file[5]} << 8 | std::uint32_t{file[6]} << 16 |
                std::uint32_t{file[7]} << 24,
            file.size() - 8);
  EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop({pictures.begin(), pictures.begin() + 3}));
  EXPECT_FALSE(run.running);
  EXPECT_TRUE(host.shown.empty());
  // The status line names only the pictures taken: the first is not taken again.
  EXPECT_EQ(std::count_if(host.statuses.begin(), host.statuses.end(),
                          [&](const std::string& s) { return s.rfind(prefix + "000.bmp", 0) == 0; }),
            1);
  EXPECT_EQ(host.statuses.back(), kStatusEnd);
}

// A delta frame that cannot be written deletes the output; a closing delta
// that cannot be written keeps the finished file. Both leave the failure flag.
TEST_F(ConversionRunTest, FailedDeltaDeletesTheOutputAndAFailedClosingDeltaKeepsIt) {
  WriteSequence(prefix, 0, Pictures(4));
  ASSERT_EQ(Run(0, 3, kByteDelta), 1);
  // Where each delta chunk starts in the whole file.
  std::vector<std::size_t> deltas;
  std::size_t at = 12;
  for (const ChunkInfo& chunk : ListChunks(ReadFile(output))) {
    if (chunk.id == "RDLT") deltas.push_back(at);
    at += 8 + chunk.size + (chunk.size & 1);
  }
  ASSERT_EQ(deltas.size(), 4u);

  const struct {
    const char* name;
    std::size_t limit;  // inside the first record of this delta chunk
    bool kept;
  } cases[] = {{"second later frame", deltas[1] + 10, false}, {"closing delta", deltas[3] + 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(output);
    host.shown.clear();
    run.failed = false;
    int result = 1;
    {
      ScopedFileSizeLimit limit(c.limit);
      result = Run(0, 3, kByteDelta);
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{kErrorDeltafileWrite});
    EXPECT_EQ(fs::exists(output), c.kept);
    EXPECT_EQ(host.statuses.back(), kStatusEnd);
    EXPECT_FALSE(run.running);
  }
}

TEST_F(ConversionRunTest, ExistingOutputIsOverwrittenOnlyWhenTheUserSaysYes) {
  WriteSequence(prefix, 0, Pictures(2));
  WriteFile(output, Bytes{'o', 'l', 'd'});

  host.answers = {AnswerNo};
  EXPECT_EQ(Run(0, 1, kDWordDelta), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kOverwriteQuestion);
  EXPECT_EQ(host.shown[0].icon, MessageIcon::Question);
  EXPECT_EQ(host.shown[0].buttons, MessageButtons::YesNo);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(ReadFile(output), (Bytes{'o', 'l', 'd'}));

  host.shown.clear();
  host.answers = {AnswerYes};
  run.failed = false;
  EXPECT_EQ(Run(0, 1, kDWordDelta), 1);
  EXPECT_EQ(DecodeDeltaFile(output).size(), 3u);

  // A hand-over overwrites without asking.
  host.shown.clear();
  run.handOver = true;
  EXPECT_EQ(Run(0, 1, kDWordDelta), 1);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(ConversionRunTest, OutputThatCannotBeCreatedIsReported) {
  WriteSequence(prefix, 0, Pictures(1));
  output = (folder.path() / "no-such-folder" / "walk.dlt").string();
  EXPECT_EQ(Run(0, 0, kDWordDelta), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kErrorOpenDeltafile);
  EXPECT_EQ(host.shown[0].icon, MessageIcon::Error);
  EXPECT_TRUE(run.failed);
}

// A named pipe or a folder cannot hold a file written in place: either is
// refused at once, without opening it (a pipe would wait for a writer) and
// without asking to overwrite it, and is left as it was.
TEST_F(ConversionRunTest, NamedPipeOrFolderAsOutputIsRefusedAtOnce) {
  WriteSequence(prefix, 0, Pictures(2));
  struct Case {
    const char* what;
    int systemError;
  };
  for (const Case& c : {Case{"pipe", ESPIPE}, Case{"folder", EISDIR}}) {
    SCOPED_TRACE(c.what);
    output = (folder.path() / (std::string(c.what) + ".dlt")).string();
    const bool pipe = c.systemError == ESPIPE;
    if (pipe) {
      ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    } else {
      fs::create_directory(output);
    }
    host.shown.clear();
    host.answers = {AnswerYes};
    run.failed = false;
    {
      PipeWatchdog watchdog(pipe ? output : std::string());
      EXPECT_EQ(Run(0, 1, kDWordDelta), 0);
      EXPECT_FALSE(watchdog.Fired());
    }
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, kErrorOpenDeltafile);
    EXPECT_EQ(host.shown[0].systemError, c.systemError);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(pipe ? fs::is_fifo(output) : fs::is_directory(output), true);
  }
}

TEST_F(ConversionRunTest, LongPictureNamesConvertAndShowWhole) {
  // A prefix near the field's 260 characters and a wide number: names of
  // some 450 characters.
  fs::path deep = folder.path();
  while (deep.string().size() < 200) deep /= std::string(20, 'd');
  fs::create_directories(deep);
  prefix = (deep / "walk").string();
  ASSERT_LE(prefix.size(), 260u);
  const std::string format = "%0200d.bmp";
  auto name = [&](int index) {
    char number[256];
    std::snprintf(number, sizeof number, format.c_str(), index);
    return prefix + number;
  };
  const std::vector<TestPicture> pictures = Pictures(2);
  for (int i = 0; i < 2; ++i) WriteFile(name(i), pictures[i].BmpFile());
  EXPECT_EQ(Run(0, 2, kDWordDelta, format), 1);
  EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop(pictures));
  EXPECT_EQ(host.Texts(), std::vector<std::string>{"Cannot load " + name(2)});
  EXPECT_EQ(host.statuses[1].rfind(name(1) + ": ", 0), 0u);
}

TEST_F(ConversionRunTest, NameFormatOtherThanOneNumberIsRefusedBeforeAnyFile) {
  WriteSequence(prefix, 0, Pictures(1));
  for (const char* format : {"%s.bmp", "%03d%03d.bmp", "%n", "%*d.bmp", "walk.bmp", "%ld.bmp"}) {
    SCOPED_TRACE(format);
    host.shown.clear();
    run.failed = false;
    EXPECT_EQ(Run(0, 0, kDWordDelta, format), 0);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{InvalidNameFormatMessage(format)});
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(host.statuses.back(), kStatusEnd);
  }
}

TEST_F(ConversionRunTest, OutputTypeOutsideTheListIsRefusedBeforeAnyFile) {
  WriteSequence(prefix, 0, Pictures(1));
  for (int type : {-1, 5}) {
    host.shown.clear();
    EXPECT_EQ(Run(0, 0, type), 0);
    EXPECT_EQ(host.Texts(), std::vector<std::string>{kErrorInvalidDeltaFormat});
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(ConversionRunTest, LaterPictureOfOtherSizeOrDepthEndsTheSequenceWithAReason) {
  std::vector<TestPicture> pictures = Pictures(2);
  TestPicture wider = PatternPicture(9, 5, 2);
  TestPicture deeper = pictures[1];
  deeper.depth = 24;
  deeper.pixels.assign(static_cast<std::size_t>(deeper.width) * deeper.height * 3, 7);
  for (const TestPicture& third : {wider, deeper}) {
    SCOPED_TRACE(third.width);
    host.shown.clear();
    run.failed = false;
    fs::remove(output);
    WriteSequence(prefix, 0, {pictures[0], pictures[1], third, pictures[0]});
    EXPECT_EQ(Run(0, 3, kByteDelta), 0);
    EXPECT_TRUE(run.failed);
    ASSERT_EQ(host.shown.size(), 1u);
    const std::string& text = host.shown[0].text;
    EXPECT_EQ(text.rfind("Cannot convert " + prefix + "002.bmp", 0), 0u) << text;
    EXPECT_NE(text.find("differs from the first picture"), std::string::npos) << text;
    EXPECT_EQ(host.shown[0].icon, MessageIcon::Error);
    // The frames before it stay, with the closing delta.
    EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop({pictures[0], pictures[1]}));
  }
}

TEST_F(ConversionRunTest, UnsupportedDepthIsRefused) {
  WriteFile(prefix + "000.bmp", TwoBitPcxFile());
  EXPECT_EQ(Run(0, 0, kDWordDelta), 0);
  EXPECT_EQ(host.Texts(), (std::vector<std::string>{kErrorUnsupportedDepth, "Cannot convert " + prefix + "000.bmp"}));
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(ConversionRunTest, ClosingDeltaLeadsBackToTheKeyFrameEvenWhenTheFirstPictureIsGone) {
  const std::vector<TestPicture> pictures = Pictures(3);
  WriteSequence(prefix, 0, pictures);
  host.onPump = [this](int turn) {
    if (turn == 0) fs::remove(prefix + "000.bmp");
  };
  EXPECT_EQ(Run(0, 2, kDWordDelta), 1);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop(pictures));
}

TEST_F(ConversionRunTest, TrueColourSequenceHasNoColourTable) {
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 2; ++i) {
    TestPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.depth = 24;
    for (int p = 0; p < 18; ++p) picture.pixels.push_back(static_cast<std::uint8_t>(p * 10 + i));
    pictures.push_back(picture);
  }
  WriteSequence(prefix, 0, pictures);
  EXPECT_EQ(Run(0, 1, kByteDelta), 1);
  EXPECT_EQ(DecodeDeltaFile(output), ExpectedLoop(pictures));
  const Bytes file = ReadFile(output);
  // RKEY payload: BMP file header whose pixel offset is 54.
  std::size_t at = 12;
  for (const ChunkInfo& chunk : ListChunks(file)) {
    if (chunk.id == "RKEY") break;
    at += 8 + chunk.size;
  }
  EXPECT_EQ(file[at + 8 + 10], 54);
  EXPECT_EQ(ListChunks(file)[3].size, 54u + 2 * 12);
}

TEST_F(ConversionRunTest, FliOfOtherSizeLeavesNoFileAndTrueColourGetsAPalette) {
  WriteSequence(prefix, 0, {PatternPicture(64, 40, 0)});
  EXPECT_EQ(Run(0, 0, kFliDelta), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(host.shown[0].text, kErrorFliSize);
  EXPECT_FALSE(fs::exists(output));

  // A true-colour picture of one colour: a palette of that colour.
  TestPicture trueColour;
  trueColour.width = 320;
  trueColour.height = 200;
  trueColour.depth = 24;
  trueColour.pixels.assign(320 * 200 * 3, 9);
  host.shown.clear();
  run.failed = false;  // as the dialog's Convert does
  WriteSequence(prefix, 0, {trueColour});
  EXPECT_EQ(Run(0, 0, kFliDelta), 1);
  EXPECT_TRUE(host.shown.empty());
  ASSERT_FALSE(host.statuses.empty());
  EXPECT_EQ(host.statuses.back(), "End of delta conversion: a palette of 1 colours was made");
  EXPECT_TRUE(fs::exists(output));
}

TEST_F(ConversionRunTest, LaterPicturesTakeTheFirstPicturesPaletteAndTheEndSaysWhenColoursWereNearest) {
  // The first picture has the grey ramp; the second a red of (200, 0, 0)
  // at entry 1, whose nearest grey is 67 (133^2 + 2 x 67^2 = 26667, one
  // less than for 66); the third the ramp reversed, every colour held; the
  // fourth red at entry 3.
  auto picture = [](std::vector<std::uint32_t> palette, Bytes pixels) {
    TestPicture p;
    p.width = 4;
    p.height = 1;
    p.palette = std::move(palette);
    p.pixels = std::move(pixels);
    return p;
  };
  std::vector<std::uint32_t> reversed;
  for (std::uint32_t i = 0; i < 256; ++i) reversed.push_back((255 - i) * 0x010101u);
  const std::vector<TestPicture> pictures = {
      picture({}, {9, 8, 7, 6}),
      picture({0x000000, 0xC80000}, {0, 1, 1, 3}),
      picture(reversed, {0, 1, 2, 3}),
      picture({0, 1 * 0x010101u, 2 * 0x010101u, 0xC80000}, {3, 2, 1, 0}),
  };
  WriteSequence(prefix, 0, pictures);
  ASSERT_EQ(Run(0, 3, kWordDelta), 1);
  EXPECT_EQ(DecodeDeltaFile(output),
            (std::vector<Bytes>{{9, 8, 7, 6}, {0, 67, 67, 3}, {255, 254, 253, 252}, {67, 2, 1, 0}, {9, 8, 7, 6}}));
  EXPECT_EQ(host.statuses.back(), "End of delta conversion: nearest colours in 2 pictures");
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text,
            "2 pictures hold colours that the first picture's palette lacks.\n"
            "Those pixels took the nearest colours of that palette.");
  EXPECT_EQ(host.shown[0].caption, kConverterCaption);
  EXPECT_EQ(host.shown[0].icon, MessageIcon::Information);

  host.shown.clear();
  fs::remove(output);
  ASSERT_EQ(Run(0, 1, kWordDelta), 1);
  EXPECT_EQ(host.statuses.back(), "End of delta conversion: nearest colours in 1 picture");
  EXPECT_EQ(host.Texts(), std::vector<std::string>{kNearestColoursOne});

  // Every colour held: no word of it.
  host.shown.clear();
  fs::remove(output);
  WriteSequence(prefix, 1, {pictures[2]});
  ASSERT_EQ(Run(0, 1, kWordDelta), 1);
  EXPECT_EQ(DecodeDeltaFile(output)[1], (Bytes{255, 254, 253, 252}));
  EXPECT_EQ(host.statuses.back(), kStatusEnd);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(ConversionRunTest, FliRunWritesHeaderFramesAndRingFrame) {
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 3; ++i) pictures.push_back(PatternPicture(320, 200, i * 7));
  WriteSequence(prefix, 0, pictures);
  output = (folder.path() / "walk.fli").string();
  EXPECT_EQ(Run(0, 2, kFliDelta), 1);
  const Bytes file = ReadFile(output);
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(std::uint32_t{file[0]} | std::uint32_t{file[1]} << 8 | std::uint32_t{file[2]} << 16 |
                std::uint32_t{file[3]} << 24,
            file.size());
  EXPECT_EQ(file[4] | file[5] << 8, 0xAF11);
  EXPECT_EQ(file[6] | file[7] << 8, 3);  // frames written, ring frame not counted
  // Four frames follow the header: first, two later ones and the ring frame.
  std::size_t at = 128;
  int frames = 0;
  while (at + 16 <= file.size()) {
    const std::uint32_t size = std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
                               std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24;
    ASSERT_EQ(file[at + 4] | file[at + 5] << 8, 0xF1FA);
    at += size;
    ++frames;
  }
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(frames, 4);
}

// An independent FLIC decoder sees our pictures, frame for frame, ring frame
// included: a smooth first picture (byte-run), a small change (line-coded),
// noise (uncompressed), and the ring frame back to the first.
TEST_F(ConversionRunTest, FfmpegDecodesAFliRunToThePictures) {
  REQUIRE_OR_SKIP(FfmpegAvailable()) << "ffmpeg is not installed";
  std::vector<TestPicture> pictures(3);
  for (TestPicture& picture : pictures) {
    picture.width = 320;
    picture.height = 200;
    picture.pixels.resize(320 * 200);
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pictures[0].pixels[y * 320 + x] = static_cast<std::uint8_t>(y);
  }
  pictures[1] = pictures[0];
  for (int y = 90; y < 110; ++y) pictures[1].pixels[y * 320 + 150] = 255;
  std::uint32_t seed = 12345;
  for (std::uint8_t& pixel : pictures[2].pixels) {
    seed = seed * 1103515245u + 12345u;
    pixel = static_cast<std::uint8_t>(seed >> 16);
  }
  WriteSequence(prefix, 0, pictures);
  output = (folder.path() / "walk.fli").string();
  ASSERT_EQ(Run(0, 2, kFliDelta), 1);

  std::vector<std::vector<std::uint8_t>> frames;
  std::string errors;
  ASSERT_TRUE(DecodeWithFfmpeg(output, 320, 200, frames, &errors)) << errors;
  ASSERT_EQ(frames.size(), 4u);
  const TestPicture* expected[] = {&pictures[0], &pictures[1], &pictures[2], &pictures[0]};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(frames[f].size(), 320u * 200 * 3);
    int wrong = 0;
    for (std::size_t p = 0; p < 320 * 200; ++p) {
      // Grey palette; FLI keeps 6 bits a channel, which ffmpeg widens.
      const std::uint8_t grey = static_cast<std::uint8_t>(expected[f]->pixels[p] & 0xFC);
      for (int c = 0; c < 3; ++c) wrong += (frames[f][3 * p + c] & 0xFC) != grey;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Every real sample picture, as a sequence of one, converts to a file whose
// closing delta leads back to its key frame, or is refused with the run's
// messages; nothing else happens, whatever the file holds.
TEST_F(ConversionRunTest, SamplePicturesConvertOrAreRefusedCleanly) {
  const fs::path samples = VORK_SAMPLES_DIR;
  REQUIRE_OR_SKIP(fs::is_directory(samples)) << "no samples folder at " << samples;
  int converted = 0;
  for (const char* kind : {"bmp", "ilbm", "pcx", "tga"}) {
    ASSERT_TRUE(fs::is_directory(samples / kind)) << samples / kind;
    for (const fs::directory_entry& entry : fs::directory_iterator(samples / kind)) {
      SCOPED_TRACE(entry.path().string());
      host.shown.clear();
      run.failed = false;
      fs::remove(output);
      // "%.0d" expands 0 to nothing, so the name is the sample's own.
      prefix = entry.path().string();
      const int result = Run(0, 0, kByteDelta, "%.0d");
      if (result == 1) {
        ++converted;
        const std::vector<Bytes> frames = DecodeDeltaFile(output);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], frames[1]);
      } else {
        ASSERT_FALSE(host.shown.empty());
        for (const std::string& text : host.Texts()) {
          const bool known = text == kErrorUnsupportedDepth || text == kErrorNoFrameMemory ||
                             text.rfind(kCannotLoadFormat, 0) == 0 || text.rfind(kCannotConvertFormat, 0) == 0;
          EXPECT_TRUE(known) << text;
        }
        EXPECT_FALSE(fs::exists(output));
      }
    }
  }
  EXPECT_GT(converted, 10);
}

// PictureToFrame on records built by hand: the packing of every depth.
int FetchFromTable(ColourEntry& out, const PictureRecord& picture, int x, int y) {
  out = picture.palette[(x + y) % picture.paletteCount];
  return (x + 2 * y) % 16;
}

TEST_F(ConversionRunTest, PictureToFramePacksEveryDepthBottomRowFirst) {
  ColourEntry palette[20];
  for (int i = 0; i < 20; ++i)
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100), static_cast<std::uint8_t>(i + 200),
                  0};
  PictureRecord picture{};
  picture.width = 3;
  picture.height = 2;
  picture.paletteCount = 20;
  picture.palette = palette;
  picture.fetchPixel = FetchFromTable;

  struct Case {
    int depth;
    std::uint32_t stride;
    unsigned colours;
    Bytes pixels;  // bottom row (y = 1) first
  };
  // Indices (x + 2y) % 16: row 0 = 0 1 2, row 1 = 2 3 4.
  const Case cases[] = {
      {1, 4, 2, {0xE0, 0, 0, 0, 0x60, 0, 0, 0}},
      {4, 4, 16, {0x23, 0x40, 0, 0, 0x01, 0x20, 0, 0}},
      {8, 4, 256, {2, 3, 4, 0, 0, 1, 2, 0}},
      {24, 12, 0, {201, 101, 1, 202, 102, 2, 203, 103, 3, 0, 0, 0, 200, 100, 0, 201, 101, 1, 202, 102, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    picture.depth = static_cast<std::int16_t>(c.depth);
    Dib frame;
    ASSERT_EQ(PictureToFrame(observer, picture, frame), 1);
    EXPECT_EQ(frame.stride, c.stride);
    EXPECT_EQ(DibDepth(frame), static_cast<unsigned>(c.depth));
    EXPECT_EQ(frame.bmp - frame.bmi.get(), static_cast<std::ptrdiff_t>(40 + 4 * c.colours));
    EXPECT_EQ(Bytes(frame.bmp, frame.bmp + frame.imageSize), c.pixels);
    // Only as many palette entries as the depth holds; the rest are zero.
    const std::uint8_t* table = DibColourTable(frame);
    for (unsigned i = 0; i < c.colours; ++i) {
      const Bytes entry(table + 4 * i, table + 4 * i + 4);
      const Bytes expected = i < 20 ? Bytes{palette[i].blue, palette[i].green, palette[i].red, 0} : Bytes{0, 0, 0, 0};
      ASSERT_EQ(entry, expected) << i;
    }
  }
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(ConversionRunTest, FreeFrameEmptiesTheSlotAndLeavesAnEmptyOneAlone) {
  ASSERT_TRUE(AllocateDib(run.frameSlots[1], 4, 4, 8));
  FreeFrame(run, 1);
  EXPECT_FALSE(run.frameSlots[1].bmi);
  FreeFrame(run, 1);
  FreeFrame(run, 0);
  EXPECT_FALSE(run.frameSlots[0].bmi);
}

}  // namespace
