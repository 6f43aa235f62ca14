// Writes delta files of several frames for every delta type and frame depth
// through the container, the chunk writers and the encoder, then reads them
// back through the walk and rebuilds every frame from the key frame and the
// deltas.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "resio/delta_file.h"
#include "resio/kxiff.h"
#include "tests/delta_test_file.h"
#include "tests/file_bytes.h"
#include "tests/scripted_host.h"

namespace {

// A sequence with every kind of change: random spots, nothing, everything,
// every other byte, only the last byte, and bytes in the row padding.
std::vector<Dib> Sequence(std::int32_t width, std::int32_t height, unsigned depth, std::mt19937& random) {
  std::vector<Dib> frames(7);
  EXPECT_TRUE(AllocateDib(frames[0], width, height, depth));
  for (unsigned i = 0; i < 4 * DibColourCount(depth); ++i)
    DibColourTable(frames[0])[i] = static_cast<std::uint8_t>(random());
  for (std::size_t i = 0; i < frames[0].imageSize; ++i) frames[0].bmp[i] = static_cast<std::uint8_t>(random());
  for (std::size_t k = 1; k < frames.size(); ++k) {
    EXPECT_TRUE(AllocateDib(frames[k], width, height, depth));
    std::memcpy(frames[k].bmi.get(), frames[k - 1].bmi.get(), frames[k].blockSize);
    std::uint8_t* p = frames[k].bmp;
    const std::size_t size = frames[k].imageSize;
    switch (k) {
      case 1:
        for (int i = 0; i < 9; ++i) p[random() % size] ^= static_cast<std::uint8_t>(1 + random() % 255);
        break;
      case 2: break;  // equal to the frame before
      case 3:
        for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
        break;
      case 4:
        for (std::size_t i = 0; i < size; i += 2) p[i] ^= 0x55;
        break;
      case 5: p[size - 1] ^= 1; break;
      case 6:
        for (std::size_t r = 0; r < size / frames[k].stride; ++r) p[(r + 1) * frames[k].stride - 1] ^= 0x80;
        break;
    }
  }
  return frames;
}

bool SameFrame(const Dib& a, const Dib& b) {
  return a.blockSize == b.blockSize && std::memcmp(a.bmi.get(), b.bmi.get(), a.blockSize) == 0;
}

TEST(DeltaRoundTrip, EveryFrameIsRebuiltBitForBit) {
  ScriptedHost host;
  std::mt19937 random(2024);
  for (std::uint32_t type : {0u, 1u, 2u}) {
    for (unsigned depth : {1u, 4u, 8u, 24u}) {
      const std::string what = "type " + std::to_string(type) + " depth " + std::to_string(depth);
      const std::vector<Dib> frames = Sequence(13, 5, depth, random);

      ConverterState run;
      run.output.reset(std::tmpfile());
      std::FILE* out = run.output.get();
      ASSERT_NO_FATAL_FAILURE(WriteDeltaForm(&host, run, type, frames));  // the closing delta included
      EXPECT_EQ(run.framesWritten, frames.size());
      EXPECT_TRUE(host.shown.empty());

      const Bytes file = FileBytes(out);
      EXPECT_EQ(GetU32(file, 4), file.size() - 8) << what;
      std::rewind(out);
      DeltaFileContents contents;
      ASSERT_EQ(LoadDeltaContents(out, KeyFrameDepths::PlayerDepths, contents), DeltaFileRead::Ok) << what;
      EXPECT_EQ(contents.header.deltaType, type);
      const unsigned unit = DeltaUnitSize(contents.header.deltaType);
      Dib& frame = contents.keyFrame;
      ASSERT_TRUE(SameFrame(frame, frames[0])) << what;
      // Two passes: the closing delta leads back to the key frame, so the
      // second pass starts over without reading the key frame again.
      for (int pass = 0; pass < 2; ++pass) {
        contents.stream.pos = 0;
        for (std::size_t k = 1; k <= frames.size(); ++k) {
          ASSERT_EQ(ApplyDeltaFrame(contents.stream, frame, unit), DeltaApply::FrameDone) << what;
          ASSERT_TRUE(SameFrame(frame, frames[k % frames.size()])) << what << " frame " << k;
        }
        EXPECT_EQ(ApplyDeltaFrame(contents.stream, frame, unit), DeltaApply::StreamEnd) << what;
      }
    }
  }
}

TEST(DeltaRoundTrip, OneFrameGivesOneEmptyDelta) {
  ScriptedHost host;
  std::mt19937 random(7);
  const std::vector<Dib> frames = Sequence(8, 2, 8, random);
  ConverterState run;
  run.output.reset(std::tmpfile());
  std::FILE* out = run.output.get();
  HunkState form{};
  ASSERT_EQ(BeginForm(form, out, kIdForm), 1);
  ASSERT_EQ(WriteKeyFrameChunk(out, frames[0]), ChunkWrite::Ok);
  ConverterBoxes observer(host);
  run.sink = MakeFrameSink(OutputKind::ByteDelta, {out, &observer});
  ASSERT_EQ(WriteDeltaFrame(observer, run, frames[0], frames[0]), 1);
  ASSERT_EQ(EndForm(form, out), 1);
  std::rewind(out);
  DeltaFileContents contents;
  ASSERT_EQ(LoadDeltaContents(out, KeyFrameDepths::EightBitOnly, contents), DeltaFileRead::Ok);
  EXPECT_EQ(contents.stream.fill, 4u);
}

}  // namespace
