#include "convert/delta_encoder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "tests/file_bytes.h"
#include "tests/scripted_host.h"

namespace {

// The records as the format defines them: compare unit by unit, a run ends at
// the first equal unit or at the end of the array.
std::vector<DeltaRun> ReferenceRuns(const Bytes& previous, const Bytes& next, unsigned unit) {
  std::vector<DeltaRun> runs;
  const std::size_t n = previous.size() / unit;
  auto differs = [&](std::size_t p) { return std::memcmp(&previous[p * unit], &next[p * unit], unit) != 0; };
  std::size_t p = 0;
  while (p < n) {
    if (!differs(p)) {
      ++p;
      continue;
    }
    std::size_t count = 1;
    while (p + count < n && differs(p + count)) ++count;
    runs.push_back({p, count});
    p += count;
  }
  return runs;
}

std::vector<DeltaRun> FoundRuns(const Bytes& previous, const Bytes& next, unsigned unit) {
  std::vector<DeltaRun> runs;
  DeltaRun run;
  std::size_t pos = 0;
  while (FindChangedRun(previous.data(), next.data(), previous.size() / unit, unit, pos, run)) {
    runs.push_back(run);
    pos = run.offset + run.count;
  }
  return runs;
}

void ExpectSameRuns(const Bytes& previous, const Bytes& next, const std::string& what) {
  for (unsigned unit : {1u, 2u, 4u}) {
    const auto expected = ReferenceRuns(previous, next, unit);
    const auto found = FoundRuns(previous, next, unit);
    ASSERT_EQ(found.size(), expected.size()) << what << " unit " << unit;
    for (std::size_t i = 0; i < found.size(); ++i) {
      ASSERT_EQ(found[i].offset, expected[i].offset) << what << " unit " << unit << " run " << i;
      ASSERT_EQ(found[i].count, expected[i].count) << what << " unit " << unit << " run " << i;
    }
  }
}

TEST(DeltaRunFinder, MatchesTheUnitByUnitDefinitionOnAdversarialPairs) {
  // Lengths around the 8- and 32-byte steps of the fast paths.
  for (std::size_t length : {0u, 4u, 8u, 12u, 28u, 32u, 36u, 60u, 64u, 68u, 100u, 132u, 1000u}) {
    const Bytes zero(length, 0);
    Bytes all(length, 0xFF), everyOther(length, 0), last(length, 0), first(length, 0), oneByteEach(length, 0);
    for (std::size_t i = 0; i < length; ++i) {
      if ((i / 4) % 2) everyOther[i] = 1;  // every other dword, and so every other unit pair
      if (i % 2) oneByteEach[i] = 0x80;    // one byte of every word changed
    }
    if (length) {
      last.back() = 1;
      first.front() = 1;
    }
    const std::string l = " length " + std::to_string(length);
    ExpectSameRuns(zero, zero, "all equal" + l);
    ExpectSameRuns(zero, all, "all different" + l);
    ExpectSameRuns(zero, everyOther, "every other" + l);
    ExpectSameRuns(zero, oneByteEach, "odd bytes" + l);
    ExpectSameRuns(zero, last, "last byte" + l);
    ExpectSameRuns(zero, first, "first byte" + l);
    // Every alternating single unit for unit 1.
    Bytes alternating(length, 0);
    for (std::size_t i = 0; i < length; i += 2) alternating[i] = 7;
    ExpectSameRuns(zero, alternating, "alternating bytes" + l);
  }
}

TEST(DeltaRunFinder, MatchesTheUnitByUnitDefinitionOnRandomPairs) {
  std::mt19937 random(12345);
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = 4 * (random() % 200);
    Bytes previous(length), next(length);
    for (auto& b : previous) b = static_cast<std::uint8_t>(random());
    next = previous;
    // Change stretches of random length with random density, also values
    // such as 0x80 and 0x01 that trip the lane arithmetic.
    const unsigned density = random() % 100;
    for (std::size_t i = 0; i < length; ++i) {
      if (random() % 100 < density) {
        static const std::uint8_t tricky[] = {0x01, 0x80, 0xFF, 0x7F, 0x00};
        next[i] ^= (random() % 2) ? tricky[random() % 5] : static_cast<std::uint8_t>(random());
      }
    }
    ExpectSameRuns(previous, next, "round " + std::to_string(round));
  }
}

// ---------------------------------------------------------------------------
// The delta chunk as written

class DeltaEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { run.output.reset(std::tmpfile()); }

  // Writes one frame as the run does, through a sink of output kind `type`
  // on the run's output.
  int Write(const Dib& from, const Dib& to) {
    run.sink = MakeFrameSink(static_cast<OutputKind>(type), {run.output.get(), &observer});
    return WriteDeltaFrame(observer, run, from, to);
  }

  // Two 8-bit frames of 4 x rows pixels (4 bytes a row), the second
  // changed at the given byte positions.
  void Frames(std::size_t rows, std::initializer_list<std::size_t> changed) {
    ASSERT_TRUE(AllocateDib(previous, 4, static_cast<std::int32_t>(rows), 8));
    ASSERT_TRUE(AllocateDib(next, 4, static_cast<std::int32_t>(rows), 8));
    for (std::size_t i = 0; i < previous.imageSize; ++i) previous.bmp[i] = next.bmp[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i : changed) next.bmp[i] = static_cast<std::uint8_t>(0xC0 + i);
  }

  // The file written so far.
  Bytes Written() { return FileBytes(run.output.get()); }

  ScriptedHost host;
  ConverterBoxes observer{host};
  ConverterState run;
  int type = 0;
  Dib previous, next;
};

TEST_F(DeltaEncoderTest, EqualFramesGiveTheTerminatorAlone) {
  Frames(2, {});
  type = 1;
  ASSERT_EQ(Write(previous, next), 1);
  EXPECT_EQ(Written(), (Bytes{'R', 'D', 'L', 'T', 4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(run.framesWritten, 1);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(DeltaEncoderTest, RecordsForEachUnit) {
  struct Case {
    const char* what;
    int type;
    std::size_t rows;
    std::initializer_list<std::size_t> changed;
    std::vector<std::uint32_t> words;  // count, offset pairs; data taken from the frame
  } cases[] = {
      {"all bytes differ", 0, 2, {0, 1, 2, 3, 4, 5, 6, 7}, {8, 0}},   {"last byte only", 0, 2, {7}, {1, 7}},
      {"two changes, one equal between", 0, 2, {2, 4}, {1, 2, 1, 4}}, {"word: only byte 3", 1, 2, {3}, {1, 1}},
      {"word: bytes 1 and 2 in two units", 1, 2, {1, 2}, {2, 0}},     {"dword: last unit", 2, 3, {11}, {1, 2}},
      {"dword: every other unit", 2, 4, {0, 8}, {1, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    SetUp();
    Frames(c.rows, c.changed);
    type = c.type;
    ASSERT_EQ(Write(previous, next), 1) << c.what;
    const unsigned unit = DeltaUnitSize(static_cast<std::uint32_t>(c.type));
    Bytes payload;
    for (std::size_t i = 0; i < c.words.size(); i += 2) {
      PutU32(payload, c.words[i]);
      PutU32(payload, c.words[i + 1]);
      payload.insert(payload.end(), next.bmp + c.words[i + 1] * unit, next.bmp + (c.words[i + 1] + c.words[i]) * unit);
    }
    PutU32(payload, 0);
    Bytes expected;
    PutChunk(expected, "RDLT", static_cast<std::int32_t>(payload.size() + (payload.size() & 1)), payload);
    if (payload.size() & 1) expected.push_back(0);
    EXPECT_EQ(Written(), expected) << c.what;
  }
}

TEST_F(DeltaEncoderTest, OddByteDeltaPayloadIsPadded) {
  Frames(2, {5});
  type = 0;
  ASSERT_EQ(Write(previous, next), 1);
  const Bytes b = Written();
  ASSERT_EQ(b.size(), 8u + 14u);
  EXPECT_EQ(GetU32(b, 4), 14u);  // 13 bytes of payload
  EXPECT_EQ(b.back(), 0);
}

TEST_F(DeltaEncoderTest, FliOutputWritesNoDeltaChunkAndCountsTheFrame) {
  // Whole FLI frames of 320 x 200, one pixel changed: the file gets one FLI
  // frame (its size, then the frame magic) and no delta chunk.
  ASSERT_TRUE(AllocateDib(previous, 320, 200, 8));
  ASSERT_TRUE(AllocateDib(next, 320, 200, 8));
  next.bmp[1000] = 9;
  type = 3;
  ASSERT_EQ(Write(previous, next), 1);
  const Bytes b = Written();
  ASSERT_GE(b.size(), 16u);
  EXPECT_EQ(GetU32(b, 0), b.size());
  EXPECT_EQ(GetU16(b, 4), 0xF1FA);
  EXPECT_EQ(run.framesWritten, 1);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_FALSE(run.failed);
}

TEST_F(DeltaEncoderTest, UnknownOutputTypeIsRefusedBeforeAnythingIsWritten) {
  Frames(1, {1});
  type = 5;
  EXPECT_EQ(Write(previous, next), 0);
  EXPECT_EQ(Written().size(), 0u);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "Invalid delta format");
  EXPECT_EQ(host.shown[0].caption, "Ruzar Ezazazeva");
  EXPECT_EQ(host.shown[0].icon, MessageIcon::Error);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.framesWritten, 0);
}

TEST_F(DeltaEncoderTest, FramesOfAnotherSizeAreRefused) {
  Frames(2, {});
  Dib smaller;
  ASSERT_TRUE(AllocateDib(smaller, 4, 1, 8));
  type = 0;
  EXPECT_EQ(Write(previous, smaller), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kErrorFrameSizeDiffers);
}

TEST_F(DeltaEncoderTest, WriteFailuresAreReported) {
  Frames(2, {3});
  type = 0;
  // Nothing of the chunk reaches a full device (Cancel at the prompt): its
  // header failed. A file that ends inside the records is the conversion
  // run's test.
  run.output.reset(std::fopen("/dev/full", "wb"));
  host.answers = {AnswerCancel};
  EXPECT_EQ(Write(previous, next), 0);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[0].caption, "Disk Full");
  EXPECT_EQ(host.shown[1].text, "Error writing delta chunk");
  EXPECT_EQ(host.shown[1].systemError, ENOSPC);  // the terminal's "No space left on device"
  EXPECT_TRUE(run.failed);
}

}  // namespace
