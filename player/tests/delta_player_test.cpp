// The player's delta-file reading and decoding: files the converter's own
// writers make (every delta type and depth), the messages of refused files,
// damaged streams, and starting over from the key frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/delta_player.h"
#include "player/tests/delta_test_files.h"
#include "player/tests/fli_test_support.h"
#include "resio/fli_reader.h"
#include "tests/file_bytes.h"
#include "tests/pipe_watchdog.h"
#include "tests/requirements.h"
#include "tests/temp_folder.h"

namespace {

class DeltaPlayer : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (folder.path() / name).string(); }
  void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  int Load(const std::string& path) {
    player.parameters.fileName = path;
    return LoadAnimation(&host, player);
  }

  TempFolder folder;
  ScriptedHost host;
  PlayerState player;
};

// A named pipe is refused as a picture's would be, without waiting for a writer.
TEST_F(DeltaPlayer, ANamedPipeIsRefusedAtOnce) {
  const std::string pipe = PathOf("anim.dlt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  PipeWatchdog watchdog(pipe);
  EXPECT_EQ(Load(pipe), 0);
  EXPECT_FALSE(watchdog.Fired());
}

// Plays `passes` passes as the playback routine does: the stream from 0 each
// time, the frame buffer carried over.
std::vector<FrameBlock> PlayPasses(PlayerState& player, int passes) {
  FrameCollector collector(player);
  for (int pass = 0; pass < passes; ++pass) {
    player.delta.pos = 0;
    PlayDeltas(collector, player);
  }
  return collector.frames;
}

Bytes KeyFramePayload(const Dib& dib) {
  Bytes b;
  PutText(b, "BM");
  const std::size_t colours = 4 * DibColourCount(DibDepth(dib));
  PutU32(b, static_cast<std::uint32_t>(54 + colours + dib.imageSize));
  PutU32(b, 0);
  PutU32(b, static_cast<std::uint32_t>(54 + colours));
  b.insert(b.end(), dib.bmi.get(), dib.bmi.get() + dib.blockSize);
  return b;
}

void PutPaddedChunk(Bytes& b, const std::string& id, const Bytes& payload) {
  PutChunk(b, id, static_cast<std::int32_t>((payload.size() + 1) & ~std::size_t{1}), payload);
  if (payload.size() % 2) b.push_back(0);
}

// A delta file built chunk by chunk: the delta payloads are written as
// given, before the key frame when `deltaFirst`.
Bytes CraftedFile(std::uint32_t type, const Dib& key, const std::vector<Bytes>& deltas, bool deltaFirst = false) {
  Bytes b = FormStart();
  PutPaddedChunk(b, "RVRS", Bytes(16, 0));
  Bytes header(96, 0);
  header[4] = static_cast<std::uint8_t>(type);
  PutPaddedChunk(b, "RHDR", header);
  if (deltaFirst) PutPaddedChunk(b, "RDLT", deltas.front());
  PutPaddedChunk(b, "RKEY", KeyFramePayload(key));
  for (std::size_t i = deltaFirst ? 1 : 0; i < deltas.size(); ++i) PutPaddedChunk(b, "RDLT", deltas[i]);
  return b;
}

Bytes Terminated(Bytes records) {
  PutU32(records, 0);
  return records;
}

TEST_F(DeltaPlayer, EveryTypeAndDepthPlaysEveryFrameAndComesBackToTheKeyFrame) {
  for (std::uint32_t type : {kByteDelta, kWordDelta, kDWordDelta}) {
    for (unsigned depth : {1u, 4u, 8u, 24u}) {
      SCOPED_TRACE("type " + std::to_string(type) + " depth " + std::to_string(depth));
      // Width 13 leaves padding in every row; the Byte Delta chunks of
      // this sequence have odd payloads, so pad bytes follow terminators.
      std::vector<Dib> frames = TestSequence(13, 5, depth, 7, 100 + type * 10 + depth);
      std::string path = PathOf("anim.dlt");
      WriteDeltaFile(path, frames, type);
      ASSERT_EQ(Load(path), 1);
      EXPECT_TRUE(host.shown.empty());
      EXPECT_EQ(player.deltaType, type);
      EXPECT_EQ(BlockOf(*player.dib), BlockOf(frames[0]));

      std::vector<FrameBlock> shown = PlayPasses(player, 2);
      ASSERT_EQ(shown.size(), 2 * frames.size());
      for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], BlockOf(frames[(i + 1) % frames.size()])) << "frame " << i;
      }
    }
  }
}

TEST_F(DeltaPlayer, OneFrameFileShowsTheKeyFrameOnceAPass) {
  std::vector<Dib> frames = TestSequence(10, 3, 4, 1, 5);
  std::string path = PathOf("one.dlt");
  WriteDeltaFile(path, frames, kByteDelta);
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(player.dib->stride, 8u);
  std::vector<FrameBlock> shown = PlayPasses(player, 3);
  ASSERT_EQ(shown.size(), 3u);
  for (const FrameBlock& frame : shown) EXPECT_EQ(frame, BlockOf(frames[0]));
}

TEST_F(DeltaPlayer, AFileLoadedAfterAnotherStartsAtItsOwnFirstRecord) {
  std::vector<Dib> first = TestSequence(8, 4, 8, 5, 1);
  std::vector<Dib> second = TestSequence(6, 2, 24, 3, 2);
  WriteDeltaFile(PathOf("a.dlt"), first, kWordDelta);
  WriteDeltaFile(PathOf("b.dlt"), second, kDWordDelta);
  ASSERT_EQ(Load(PathOf("a.dlt")), 1);
  FrameCollector partway(player);
  PlayDeltas(partway, player, 2);
  ASSERT_EQ(Load(PathOf("b.dlt")), 1);
  EXPECT_EQ(player.delta.pos, 0u);
  std::vector<FrameBlock> shown = PlayPasses(player, 1);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], BlockOf(second[1]));
  EXPECT_EQ(shown[2], BlockOf(second[0]));
}

struct RefusedFile {
  const char* what;
  Bytes bytes;
  std::string message;  // empty: refused without a message
  MessageIcon icon;
};

TEST_F(DeltaPlayer, RefusedFilesShowTheirMessage) {
  Dib key;
  ASSERT_TRUE(AllocateDib(key, 4, 2, 8));
  Dib deep;
  ASSERT_TRUE(AllocateDib(deep, 4, 2, 8));
  deep.bmi[14] = 16;  // a 16-bit key frame
  Bytes notBitmap = CraftedFile(kByteDelta, key, {Terminated({})});
  notBitmap[notBitmap.size() - 4 - 8 - KeyFramePayload(key).size()] = 'X';
  Bytes otherForm = FormStart("FORM", "ILBM");

  const std::vector<RefusedFile> cases = {
      {"empty file", {}, kErrorReadingDeltafile, MessageIcon::Error},
      {"short file that is no FORM", Bytes(20, 7), "Deltafile read error", MessageIcon::Error},
      {"long file that is no FORM", Bytes(200, 7), "FLI identification error", MessageIcon::Error},
      {"form of another type", otherForm, "", MessageIcon::None},
      {"key frame without BM", notBitmap, kInvalidDeltafile, MessageIcon::None},
      {"16-bit key frame", CraftedFile(kByteDelta, deep, {Terminated({})}), kNonSupportedDeltaFormat,
       MessageIcon::Error},
      {"delta chunk before the key frame", CraftedFile(kByteDelta, key, {Terminated({}), Terminated({})}, true),
       kDeltaBeforeKeyFrame, MessageIcon::Error},
      {"delta type 5", CraftedFile(5, key, {Terminated({})}), "Non supported delta type 5", MessageIcon::Error},
      {"delta type 5 without deltas", CraftedFile(5, key, {}), "Non supported delta type 5", MessageIcon::Error},
      {"delta chunk without terminator", CraftedFile(kByteDelta, key, {DeltaRecord(2, 0, {1, 2})}), kDeltafileReadError,
       MessageIcon::Error},
      {"no key frame", FormStart(), "", MessageIcon::None},
  };
  for (const RefusedFile& c : cases) {
    SCOPED_TRACE(c.what);
    host.shown.clear();
    std::string path = PathOf("refused");
    WriteBytes(path, c.bytes);
    EXPECT_EQ(Load(path), 0);
    EXPECT_FALSE(player.dib);
    EXPECT_FALSE(player.loaded);
    if (c.message.empty()) {
      EXPECT_TRUE(host.shown.empty());
    } else {
      ASSERT_EQ(host.shown.size(), 1u);
      EXPECT_EQ(host.shown[0].text, c.message);
      EXPECT_EQ(host.shown[0].caption, "Davor Ivez");
      EXPECT_EQ(host.shown[0].icon, c.icon);
    }
  }
  // A file cut off inside a delta chunk is refused as a short read.
  Bytes cut = CraftedFile(kByteDelta, key, {Terminated(DeltaRecord(2, 0, {1, 2}))});
  cut.resize(cut.size() - 3);
  WriteBytes(PathOf("cut.dlt"), cut);
  host.shown.clear();
  EXPECT_EQ(Load(PathOf("cut.dlt")), 0);
  EXPECT_FALSE(player.dib);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kDeltafileReadError);

  host.shown.clear();
  EXPECT_EQ(Load(PathOf("missing.dlt")), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kCannotOpenDeltafile);
}

TEST_F(DeltaPlayer, DamagedRecordsEndThePassWithoutTouchingMemoryOutsideTheFrame) {
  Dib key;
  ASSERT_TRUE(AllocateDib(key, 4, 2, 8));  // 8 bytes of pixels
  struct Damage {
    const char* what;
    std::uint32_t type;
    Bytes records;
    std::size_t framesBefore;  // frames presented before the damage
  };
  const std::vector<Damage> cases = {
      {"byte record past the end", kByteDelta, Terminated(DeltaRecord(4, 6, {1, 2, 3, 4})), 0},
      {"word record past the end", kWordDelta, Terminated(DeltaRecord(2, 3, {1, 2, 3, 4})), 0},
      {"dword record far outside", kDWordDelta, Terminated(DeltaRecord(1, 0x40000000, {1, 2, 3, 4})), 0},
      {"count that wraps the offset", kByteDelta, Terminated(DeltaRecord(0xFFFFFFFF, 2, {1})), 0},
      {"good frame, then a record cut off", kByteDelta, Terminated(DeltaRecord(1, 0, {9})), 1},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<Bytes> deltas = {d.records};
    if (d.framesBefore) deltas.push_back(DeltaRecord(8, 0, {1, 2, 3}));  // ends inside its data: no terminator
    Bytes file = CraftedFile(d.type, key, deltas);
    std::string path = PathOf("damaged.dlt");
    WriteBytes(path, file);
    host.shown.clear();
    int loaded = Load(path);
    if (!loaded) {
      // Refusing the chunk while loading is as good as ending the pass.
      EXPECT_FALSE(host.shown.empty());
      continue;
    }
    std::vector<FrameBlock> shown = PlayPasses(player, 2);
    EXPECT_EQ(shown.size(), 2 * d.framesBefore);
  }
}

TEST_F(DeltaPlayer, StreamReadersGiveTheirEndMarkersWithoutMoving) {
  player.delta.bytes = {1, 2, 3, 4, 5, 6, 7};
  player.delta.fill = 7;
  EXPECT_EQ(ReadStreamU32(player.delta), 0x04030201u);
  EXPECT_EQ(ReadStreamU32(player.delta), kStreamEndU32);
  EXPECT_EQ(player.delta.pos, 4u);
  EXPECT_EQ(ReadStreamU16(player.delta), 0x0605u);
  EXPECT_EQ(ReadStreamU16(player.delta), kStreamEndU16);
  EXPECT_EQ(ReadStreamU8(player.delta), 7u);
  EXPECT_EQ(ReadStreamU8(player.delta), 0u);
  EXPECT_EQ(player.delta.pos, 7u);
}

TEST_F(DeltaPlayer, ReloadReadsTheKeyFrameAgainAndFailsWhenTheFileIsGone) {
  std::vector<Dib> frames = TestSequence(9, 4, 8, 4, 9);
  std::string path = PathOf("reload.dlt");
  WriteDeltaFile(path, frames, kByteDelta);
  ASSERT_EQ(Load(path), 1);
  FrameCollector collector(player);
  PlayDeltas(collector, player, 2);
  FreeDib(player);  // as the end of a playback does
  ASSERT_EQ(ReloadKeyFrame(&host, player, collector), 1);
  EXPECT_EQ(collector.bitmapsMade, 1);
  EXPECT_EQ(player.delta.pos, 0u);
  EXPECT_EQ(BlockOf(*player.dib), BlockOf(frames[0]));
  std::vector<FrameBlock> shown = PlayPasses(player, 1);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], BlockOf(frames[1]));

  std::filesystem::remove(path);
  FreeDib(player);
  EXPECT_EQ(ReloadKeyFrame(&host, player, collector), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, kCannotOpenDeltafile);
  EXPECT_FALSE(player.dib);
}

TEST_F(DeltaPlayer, ReloadOfAnFliFileStartsOverFromItsFirstFrame) {
  std::string path = SamplePath("fli/2422.flc");
  REQUIRE_OR_SKIP(std::filesystem::exists(path)) << "no sample " << path;
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(player.deltaType, kFliDelta);
  FrameBlock first = BlockOf(*player.dib);
  FrameCollector collector(player);
  PlayFli(collector, player, 3);
  ASSERT_NE(BlockOf(*player.dib), first);
  ASSERT_EQ(ReloadKeyFrame(&host, player, collector), 1);
  EXPECT_EQ(BlockOf(*player.dib), first);
  EXPECT_EQ(player.delta.pos, 0u);
  EXPECT_EQ(collector.bitmapsMade, 0);
}

// The time between frames and the frame count a file gives: an FLI file's
// speed in 1/70 s, an FLC file's in milliseconds (as dlt info shows them);
// a delta file gives no time and as many frames as it has pictures.
TEST_F(DeltaPlayer, FramesAndTheirTimeFromTheFile) {
  struct Case {
    const char* sample;
    std::int64_t frameTime;
    std::int32_t frameCount;
  };
  const Case cases[] = {
      {"fli/ANN2.FLI", 5 * 1000000000LL / 70, -1},
      {"fli/2422.flc", 171 * 1000000LL, -1},
      {"fli/serenity.fli", 50 * 1000000000LL / 70, 2},
  };
  for (const Case& c : cases) {
    std::string path = SamplePath(c.sample);
    REQUIRE_OR_SKIP(std::filesystem::exists(path)) << "no sample " << path;
    ASSERT_EQ(Load(path), 1) << c.sample;
    EXPECT_EQ(player.frameTime, c.frameTime) << c.sample;
    if (c.frameCount >= 0) {
      EXPECT_EQ(player.frameCount, c.frameCount) << c.sample;
    }
  }
  std::vector<Dib> frames = TestSequence(6, 3, 8, 7, 4);
  WriteDeltaFile(PathOf("seven.dlt"), frames, kWordDelta);
  ASSERT_EQ(Load(PathOf("seven.dlt")), 1);
  EXPECT_EQ(player.frameTime, 0);
  EXPECT_EQ(player.frameCount, 7);
}

// A playback as the window runs it, step after step. With the closing
// delta a pass follows the last without reading anything again; a file an
// older converter left without one (a cancelled run) starts every pass from
// the key frame, read again, instead of from its last frame.
TEST_F(DeltaPlayer, EveryPassStartsFromTheKeyFrameWithOrWithoutTheClosingDelta) {
  std::vector<Dib> frames = TestSequence(11, 4, 8, 5, 21);
  for (bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "closing delta" : "no closing delta");
    std::string path = PathOf(closing ? "closed.dlt" : "cancelled.dlt");
    WriteDeltaFile(path, frames, kWordDelta, closing);
    ASSERT_EQ(Load(path), 1);
    EXPECT_EQ(player.frameCount, 5);
    player.parameters.passCount = 3;
    FrameCollector collector(player);
    std::vector<std::int32_t> numbers;
    BeginPlayback(player);
    while (StepPlayback(&host, player, collector) == PlaybackStep::Presented) numbers.push_back(player.progress.frame);
    EXPECT_TRUE(host.shown.empty());
    // The key frame, then frames 2 to 5 in every pass; a closing delta
    // brings frame 1 back at the end of each.
    std::vector<std::size_t> expected;
    for (int pass = 0; pass < 3; ++pass) {
      if (pass == 0 || !closing) expected.push_back(0);
      for (std::size_t k = 1; k < frames.size(); ++k) expected.push_back(k);
      if (closing) expected.push_back(0);
    }
    ASSERT_EQ(collector.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(collector.frames[i], BlockOf(frames[expected[i]])) << "frame " << i;
      EXPECT_EQ(numbers[i], static_cast<std::int32_t>(expected[i] + 1)) << "frame " << i;
    }
    EXPECT_EQ(collector.bitmapsMade, closing ? 0 : 2);
  }
}

// An FLI/FLC file's ring frame brings the first frame back and shows it, so
// a later pass goes on with the second frame: every frame is shown once a
// pass (a first frame shown again held serenity.fli's first frame for two of
// its three frame times). A file without a ring frame starts each later pass
// from its first frame, put back.
TEST_F(DeltaPlayer, EveryFlicFrameIsShownOnceAPass) {
  // Frame 1 black (index 0), frame 2 all index 1, frame 3 all index 2.
  auto copyFrame = [](std::uint8_t index) { return FliFrame({FliChunk(kFliCopy, Bytes(8, index))}); };
  Bytes withoutRing = FliFileHeader(kFlcMagic, 4, 2);
  withoutRing[6] = 3;
  for (const Bytes& frame : {BlackFrame(), copyFrame(1), copyFrame(2)}) PutBytes(withoutRing, frame);
  WriteFile(PathOf("no-ring.fli"), withoutRing);
  // A frame that cannot be decoded (its chunk claims more than the frame
  // holds) ends the pass with frames after it: the next pass shows the first
  // frame again, which the damaged pass never came back to.
  Bytes damaged = FliFileHeader(kFlcMagic, 4, 2);
  damaged[6] = 4;
  for (const Bytes& frame :
       {BlackFrame(), copyFrame(1), FliFrame({FliChunk(kFliCopy, Bytes(8, 2), 1000)}), copyFrame(2), BlackFrame()})
    PutBytes(damaged, frame);
  WriteFile(PathOf("damaged.fli"), damaged);
  const struct {
    std::string path;
    std::vector<std::int32_t> frames;  // the frame shown at each step of three passes
  } cases[] = {
      {SamplePath("fli/serenity.fli"), {1, 2, 1, 2, 1, 2, 1}},
      {PathOf("no-ring.fli"), {1, 2, 3, 1, 2, 3, 1, 2, 3}},
      {PathOf("damaged.fli"), {1, 2, 1, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    REQUIRE_OR_SKIP(std::filesystem::exists(c.path)) << "no sample " << c.path;
    ASSERT_EQ(Load(c.path), 1);
    player.parameters.passCount = 3;
    player.running = 1;
    FrameCollector collector(player);
    std::vector<std::int32_t> numbers;
    BeginPlayback(player);
    while (StepPlayback(&host, player, collector) == PlaybackStep::Presented) numbers.push_back(player.progress.frame);
    EXPECT_EQ(numbers, c.frames);
    ASSERT_EQ(collector.frames.size(), c.frames.size());
    // The pictures shown follow the frame numbers: the same number, the same
    // picture; another number, another picture.
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      for (std::size_t k = 0; k < i; ++k) {
        EXPECT_EQ(collector.frames[i] == collector.frames[k], c.frames[i] == c.frames[k]) << i << " and " << k;
      }
    }
  }
}

TEST_F(DeltaPlayer, NothingReloadsAfterAFailedOpen) {
  std::vector<Dib> frames = TestSequence(4, 4, 8, 2, 3);
  WriteDeltaFile(PathOf("good.dlt"), frames, kByteDelta);
  ASSERT_EQ(Load(PathOf("good.dlt")), 1);
  WriteBytes(PathOf("bad.dlt"), Bytes(300, 1));
  EXPECT_EQ(Load(PathOf("bad.dlt")), 0);
  FrameCollector collector(player);
  host.shown.clear();
  EXPECT_EQ(ReloadKeyFrame(&host, player, collector), 0);
  EXPECT_FALSE(player.dib);
}

}  // namespace
