// The look-ahead of the conversion run: loader threads load the next
// pictures while the run writes. The file, the messages and the status
// lines are those of the run that loads each picture itself, whatever
// happens to a picture and whenever the run is cancelled.
#include "convert/picture_look_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_state.h"
#include "convert/ordered_queue.h"
#include "convert/tests/run_fixtures.h"
#include "resio/tests/picture_fixtures.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The ordered queue

TEST(OrderedQueue, TheWriterTakesEveryPositionInOrderWhateverOrderLoadersFinishIn) {
  constexpr std::size_t kPositions = 300;
  OrderedQueue<std::size_t> queue(3, kPositions);
  std::vector<std::thread> loaders;
  for (int i = 0; i < 4; ++i) {
    loaders.emplace_back([&queue, i] {
      std::mt19937 random(static_cast<unsigned>(i));
      std::size_t position = 0;
      while (queue.Claim(position)) {
        if (random() % 3 == 0) std::this_thread::yield();
        queue.Put(position, position * 7);
      }
    });
  }
  for (std::size_t expected = 0; expected < kPositions; ++expected) {
    const std::optional<std::size_t> item = queue.Take();
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, expected * 7);
  }
  EXPECT_FALSE(queue.Take());  // every position taken
  for (std::thread& loader : loaders) loader.join();
}

TEST(OrderedQueue, ALoaderWaitsWhileTheQueueIsFullAndCloseWakesEveryone) {
  OrderedQueue<int> queue(2, 10);
  std::size_t position = 99;
  ASSERT_TRUE(queue.Claim(position));
  EXPECT_EQ(position, 0u);
  ASSERT_TRUE(queue.Claim(position));
  EXPECT_EQ(position, 1u);
  queue.Put(0, 10);
  // Two positions on the way: a third claim waits for the writer.
  std::atomic<bool> claimed{false};
  std::thread loader([&] {
    std::size_t third = 0;
    if (queue.Claim(third) && third == 2) claimed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(claimed);
  EXPECT_EQ(queue.Take(), 10);
  loader.join();
  EXPECT_TRUE(claimed);

  // Position 1 is never put: Close ends the writer's wait and every claim.
  std::thread writer([&] { EXPECT_FALSE(queue.Take()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Close();
  writer.join();
  EXPECT_FALSE(queue.Claim(position));
}

// ---------------------------------------------------------------------------
// The run with loaders against the run without

constexpr int kByte = 0, kDword = 2;

// What a run left: its result, the file's bytes (empty when it was
// removed), the boxes and the status lines.
struct RunOutcome {
  int result = -1;
  bool exists = false;
  Bytes file;
  std::vector<std::string> texts;
  std::vector<std::string> statuses;
  int framesWritten = 0;
};

class LookAheadRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = (folder.path() / "walk").string();
    output = (folder.path() / "walk.dlt").string();
  }

  // Runs the sequence with `jobs` loaders; `cancelAt` cancels at that turn
  // of the message pump.
  RunOutcome Run(int jobs, int first, int last, int type, int cancelAt = -1) {
    fs::remove(output);
    RunHost host;
    ConverterState run;
    host.SetRun(prefix, output, "%03d.bmp", first, last, type);
    host.parameters.jobs = jobs;
    host.onPump = [&](int turn) {
      if (turn == cancelAt) RequestCancel(run);
    };
    RunOutcome outcome;
    outcome.result = host.Convert(run);
    outcome.exists = fs::exists(output);
    if (outcome.exists) outcome.file = ReadFile(output);
    outcome.texts = host.Texts();
    outcome.statuses = host.statuses;
    outcome.framesWritten = run.framesWritten;
    EXPECT_FALSE(run.lookAhead) << "the loaders outlived the run";
    return outcome;
  }

  void ExpectSameAsOneJob(int first, int last, int type, int cancelAt = -1) {
    const RunOutcome alone = Run(1, first, last, type, cancelAt);
    for (int jobs : {2, 5}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      const RunOutcome ahead = Run(jobs, first, last, type, cancelAt);
      EXPECT_EQ(ahead.result, alone.result);
      EXPECT_EQ(ahead.exists, alone.exists);
      EXPECT_TRUE(ahead.file == alone.file) << "the files differ";
      EXPECT_EQ(ahead.texts, alone.texts);
      EXPECT_EQ(ahead.statuses, alone.statuses);
      EXPECT_EQ(ahead.framesWritten, alone.framesWritten);
    }
  }

  std::vector<TestPicture> Pictures(int count) {
    std::vector<TestPicture> pictures;
    for (int i = 0; i < count; ++i) pictures.push_back(PatternPicture(12, 7, i));
    return pictures;
  }

  std::string Name(int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d.bmp", index);
    return prefix + number;
  }

  TempFolder folder;
  std::string prefix;
  std::string output;
};

TEST_F(LookAheadRunTest, WholeSequencesGiveTheSameFile) {
  WriteSequence(prefix, 0, Pictures(24));
  for (int type : {kByte, kDword}) {
    SCOPED_TRACE(type);
    ExpectSameAsOneJob(0, 23, type);
    ExpectSameAsOneJob(23, 0, type);  // downward
    ExpectSameAsOneJob(0, 2, type);   // fewer pictures than loaders
  }
  const RunOutcome whole = Run(5, 0, 23, kDword);
  EXPECT_EQ(whole.result, 1);
  EXPECT_EQ(whole.framesWritten, 24);  // 23 deltas and the closing delta
}

// A failing picture ends the run at that picture with the same message,
// though loaders have gone past it.
TEST_F(LookAheadRunTest, AFailingPictureEndsTheRunThereWithTheSameMessage) {
  const struct {
    const char* what;
    int at;
  } cases[] = {{"missing", 9}, {"other size", 6}, {"not a picture", 11}, {"first missing", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.path());
    fs::create_directories(folder.path());
    WriteSequence(prefix, 0, Pictures(20));
    const std::string name = Name(c.at);
    if (std::string(c.what).find("missing") != std::string::npos) fs::remove(name);
    if (std::string(c.what) == "other size") WriteFile(name, PatternPicture(13, 7, 3).BmpFile());
    if (std::string(c.what) == "not a picture") WriteFile(name, Bytes(300, 'x'));
    ExpectSameAsOneJob(0, 19, kDword);
  }
}

TEST_F(LookAheadRunTest, CancelStopsAtTheSameFrame) {
  WriteSequence(prefix, 0, Pictures(30));
  for (int turn : {0, 3, 17}) {
    SCOPED_TRACE(turn);
    ExpectSameAsOneJob(0, 29, kDword, turn);
  }
}

// ---------------------------------------------------------------------------
// Frames that take over the rows their picture was read into

// A loader's frame is the block its BMP rows were read into where the rows
// are a frame's rows as they stand; it must hold the very bytes of the frame
// made by fetching every row: the bytes past each row's last pixel, which
// the file may fill with anything, cleared, the colour table the file's.
TEST(FrameFromRows, TakesTheReadRowsAndGivesTheFetchedFrame) {
  const struct {
    const char* what;
    std::int32_t width;
    std::int32_t height;
    int bits;    // negative: stored top row first
    bool taken;  // the rows become the frame as they are
  } cases[] = {
      {"24 bits, padded rows", 3, 4, 24, true},
      {"24 bits, no padding", 4, 3, 24, true},
      {"8 bits, padded rows", 5, 3, 8, true},
      {"4 bits, odd width", 3, 2, 4, true},
      {"1 bit, spare bits", 13, 3, 1, true},
      {"1 bit, whole row", 32, 2, 1, true},
      {"top row first", 3, 4, -24, false},
      {"16 bits", 3, 2, 16, false},
      {"32 bits", 3, 2, 32, false},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    picture_test::BmpLayout layout;
    layout.bits = static_cast<std::uint16_t>(c.bits < 0 ? -c.bits : c.bits);
    layout.width = c.width;
    layout.height = c.bits < 0 ? -c.height : c.height;
    const std::size_t stride = (static_cast<std::size_t>(c.width) * layout.bits + 31) / 32 * 4;
    // Every byte of the rows set, padding too, so that what is left in the
    // padding shows.
    for (std::size_t i = 0; i < stride * static_cast<std::size_t>(c.height); ++i)
      layout.data.push_back(static_cast<std::uint8_t>(0x5B + 37 * i));
    const std::string name = folder / "p000.bmp";
    WriteFile(name, picture_test::MakeBmp(layout));

    PictureSequence sequence;
    sequence.prefix = folder / "p";
    sequence.format = "%03d.bmp";
    sequence.count = 1;
    LoadedPicture loaded = LoadSequencePicture(sequence, 0);
    ASSERT_TRUE(loaded.loaded);
    ASSERT_EQ(loaded.making, FrameMaking::Made);

    std::vector<char> writable(name.begin(), name.end());
    writable.push_back('\0');
    PictureLoad status{};
    PictureHandle fetched(LoadPicture(writable.data(), status));
    ASSERT_TRUE(fetched);
    Dib expected;
    ASSERT_EQ(MakeFrame(*fetched, expected), FrameMaking::Made);
    ASSERT_EQ(loaded.frame.blockSize, expected.blockSize);
    EXPECT_TRUE(std::equal(expected.bmi.get(), expected.bmi.get() + expected.blockSize, loaded.frame.bmi.get()))
        << "the frames differ";

    // Whether the rows were taken over: the frame's pixels lie where the
    // reader put them, right after the room for the header.
    PictureLoadOptions options;
    options.rowsForFrame = true;
    writable.assign(name.begin(), name.end());
    writable.push_back('\0');
    PictureHandle read(LoadPicture(writable.data(), status, options));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->frameRoom != 0, c.taken);
    Dib frame;
    const std::uint8_t* rows = read->pixels;
    ASSERT_EQ(MakeFrameTakingRows(*read, frame), FrameMaking::Made);
    EXPECT_EQ(frame.bmp == rows, c.taken);
    EXPECT_EQ(read->pixels == nullptr, c.taken);
  }
}

}  // namespace
