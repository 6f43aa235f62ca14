// The FLI writer: its row coders byte for byte, whole files against fixed
// layouts, the refusals, a round trip through the player's FLI reader, and
// Debian's ffmpeg decoding what we write to exactly our input frames.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "convert/conversion_run.h"
#include "convert/converter_boxes.h"
#include "convert/converter_state.h"
#include "convert/delta_encoder.h"
#include "convert/fli_writer.h"
#include "resio/byte_reader.h"
#include "resio/fli_reader.h"
#include "tests/ffmpeg_frames.h"
#include "tests/requirements.h"
#include "tests/scripted_host.h"
#include "tests/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 320 x 200 frame whose pixel (x, y), y from the top, is pixel(x, y), with
// a colour table of entry i = (i, 255 - i, i / 2).
Dib MakeFrame(const std::function<std::uint8_t(int, int)>& pixel, int width = 320, int height = 200,
              unsigned depth = 8) {
  Dib dib;
  EXPECT_TRUE(AllocateDib(dib, width, height, depth));
  if (depth == 8) {
    std::uint8_t* table = DibColourTable(dib);
    for (int i = 0; i < 256; ++i) {
      table[4 * i + 0] = static_cast<std::uint8_t>(i / 2);
      table[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
      table[4 * i + 2] = static_cast<std::uint8_t>(i);
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) dib.bmp[static_cast<std::size_t>(height - 1 - y) * dib.stride + x] = pixel(x, y);
  }
  return dib;
}

Dib CopyFrame(const Dib& from) {
  Dib dib = MakeFrame([](int, int) { return 0; });
  std::memcpy(dib.bmi.get(), from.bmi.get(), from.blockSize);
  return dib;
}

Dib Noise(unsigned seed) {
  std::mt19937 random(seed);
  return MakeFrame([&](int, int) { return static_cast<std::uint8_t>(random()); });
}

// Runs the writer as the conversion run does: header and first frame from
// frames[0], one delta frame per later frame, the ring frame back to the
// first, then the final header. Gives the file's bytes; `host` sees the
// messages.
struct Written {
  Bytes bytes;
  std::filesystem::path path;
  int failedAt = -1;       // the step that returned 0, or -1
  bool runFailed = false;  // the run's failure flag afterwards
};

void RunWriter(const std::vector<const Dib*>& frames, ScriptedHost& host, const std::filesystem::path& path,
               Written& out) {
  ConverterBoxes observer(host);
  ConverterState run;
  run.output.reset(std::fopen(path.c_str(), "w+b"));
  ASSERT_TRUE(run.output);
  run.sink = MakeFrameSink(OutputKind::Fli, {run.output.get(), &observer});
  out.path = path;
  // Steps 0 and 1: the header and the first frame.
  int step = 1;
  if (!run.sink->Start(*frames[0])) {
    out.failedAt = 0;
    run.failed = true;
  } else {
    for (std::size_t i = 1; i <= frames.size() && out.failedAt < 0; ++i) {
      ++step;
      const Dib& next = i < frames.size() ? *frames[i] : *frames[0];
      if (!WriteDeltaFrame(observer, run, *frames[i - 1], next)) out.failedAt = step;
    }
    if (out.failedAt < 0 && !run.sink->Finish(nullptr, *frames[0])) out.failedAt = ++step;
  }
  out.runFailed = run.failed;
  run.output.reset();
  std::ifstream in(path, std::ios::binary);
  out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frames of a written file: offset of each frame header after the
// 128-byte file header.
std::vector<std::size_t> FrameOffsets(const Bytes& file) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 128; at + 16 <= file.size();) {
    offsets.push_back(at);
    const std::uint32_t size = LoadU32LE(file.data() + at);
    if (size < 16) break;
    at += size;
  }
  return offsets;
}

Bytes Encode(const std::function<int(FliWork&)>& coder, int* result = nullptr) {
  FliWork work;
  EXPECT_TRUE(MakeFliWork(work));
  const int r = coder(work);
  if (result) *result = r;
  return Bytes(work.block.get(), work.block.get() + work.length);
}

Bytes Repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
Bytes Ramp(std::size_t n, unsigned from = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(from + i);
  return b;
}

TEST(FliRowCoders, ByteRunRowsAreCodedByteForByte) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes packets;
  };
  const Case cases[] = {
      {"one colour: a single leading run", Repeat(320, 7), {3, 127, 7, 127, 7, 66, 7}},
      {"leading run of 9, then a literal ending in a differing byte", Cat({Repeat(9, 5), Ramp(311, 10)}),
       Cat({{1 + 3 + 0, 9, 5, static_cast<std::uint8_t>(-127)},
            Ramp(127, 10),
            {static_cast<std::uint8_t>(-127)},
            Ramp(127, 137),
            {static_cast<std::uint8_t>(-57)},
            Ramp(57, 264)})},
      {"leading run of 8 stays in the literal, a closing pair is a run", Cat({Repeat(8, 5), Ramp(310, 10), {200, 200}}),
       Cat({{4, static_cast<std::uint8_t>(-127)},
            Repeat(8, 5),
            Ramp(119, 10),
            {static_cast<std::uint8_t>(-127)},
            Ramp(127, 129),
            {static_cast<std::uint8_t>(-64)},
            Ramp(64, 256),
            {2, 200}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.row.size(), 320u);
    int result = 0;
    EXPECT_EQ(Encode([&](FliWork& w) { return EncodeBrunRow(w, c.row); }, &result), c.packets);
    EXPECT_EQ(result, 1);
  }
}

TEST(FliRowCoders, LineCodedRowsAreCodedByteForByte) {
  const Bytes before = Repeat(320, 1);
  struct Case {
    const char* name;
    Bytes after;
    Bytes packets;
  };
  const Case cases[] = {
      {"every byte changed", Ramp(320, 2),
       Cat({{3, 0, 127}, Ramp(127, 2), {0, 127}, Ramp(127, 129), {0, 66}, Ramp(66, 256)})},
      {"first 300 unchanged", Cat({Repeat(300, 1), Repeat(20, 9)}), Cat({{3, 255, 0, 45, 0, 0, 20}, Repeat(20, 9)})},
      {"unchanged row", Repeat(320, 1), {2, 255, 0, 65, 0}},
      {"unchanged bytes inside the span are copied",
       Cat({Repeat(10, 1), {4, 1, 1, 5}, Repeat(306, 1)}),
       {2, 10, 0, 0, 4, 4, 1, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode([&](FliWork& w) { return EncodeLcRow(w, before, c.after); }), c.packets);
  }
}

TEST(FliRowCoders, ReportTheLimitOnceTheDataReaches60000Bytes) {
  const Bytes noise = [] {
    Bytes b(320);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + (i & 1) * 100);
    return b;
  }();
  FliWork work;
  ASSERT_TRUE(MakeFliWork(work));
  for (int row = 0; row < 400; ++row) {
    const int result = EncodeBrunRow(work, noise);
    ASSERT_EQ(result, work.length < kFliDataLimit ? 1 : 0);
    if (!result) break;
  }
  EXPECT_GE(work.length, kFliDataLimit);
  EXPECT_LT(work.length, kFliWorkSize);

  // At the boundary: a row of one colour is 7 bytes of byte-run packets and
  // an unchanged row 5 bytes of line packets (see the cases above). Data
  // that reaches 60000 bytes is past the limit; 59999 bytes are not.
  const Bytes flat = Repeat(320, 7);
  const auto brun = [&](FliWork& w) { return EncodeBrunRow(w, flat); };
  const auto lc = [&](FliWork& w) { return EncodeLcRow(w, flat, flat); };
  struct Boundary {
    const char* name;
    std::size_t before;
    std::function<int(FliWork&)> coder;
    int result;
  };
  const Boundary boundaries[] = {
      {"byte run to 59999 bytes", 59992, brun, 1},
      {"byte run to 60000 bytes", 59993, brun, 0},
      {"line coded to 59999 bytes", 59994, lc, 1},
      {"line coded to 60000 bytes", 59995, lc, 0},
  };
  for (const Boundary& b : boundaries) {
    SCOPED_TRACE(b.name);
    FliWork at;
    ASSERT_TRUE(MakeFliWork(at));
    at.length = b.before;
    EXPECT_EQ(b.coder(at), b.result);
  }
}

class FliWriterFile : public ::testing::Test {
 protected:
  TempFolder folder;
  ScriptedHost host;
  std::filesystem::path Path(const char* name) const { return folder.path() / name; }
};

TEST_F(FliWriterFile, WritesHeaderFramesAndRingFrameAsLaidOut) {
  // Frame 0: a picture of horizontal bands; frame 1: rows 10 to 12 changed;
  // frame 2 equal to frame 1.
  const Dib a = MakeFrame([](int x, int y) { return static_cast<std::uint8_t>(y / 20 + (x > 160 ? 16 : 0)); });
  Dib b = CopyFrame(a);
  for (int y = 10; y <= 12; ++y) b.bmp[static_cast<std::size_t>(199 - y) * 320 + 100] = 77;
  const Dib c = CopyFrame(b);
  Written w;
  RunWriter({&a, &b, &c}, host, Path("bands.fli"), w);
  ASSERT_EQ(w.failedAt, -1);
  EXPECT_TRUE(host.shown.empty());
  const Bytes& f = w.bytes;
  ASSERT_GE(f.size(), 128u);
  // Header: size, magic, frames (the ring frame not counted), 320, 200, 8, flags 3, speed 2.
  EXPECT_EQ(LoadU32LE(f.data()), f.size());
  EXPECT_EQ(LoadU16LE(f.data() + 4), 0xAF11);
  EXPECT_EQ(LoadU16LE(f.data() + 6), 3);
  EXPECT_EQ(LoadU16LE(f.data() + 8), 320);
  EXPECT_EQ(LoadU16LE(f.data() + 10), 200);
  EXPECT_EQ(LoadU16LE(f.data() + 12), 8);
  EXPECT_EQ(LoadU16LE(f.data() + 14), 3);
  EXPECT_EQ(LoadU16LE(f.data() + 16), 2);
  EXPECT_EQ(Bytes(f.begin() + 18, f.begin() + 128), Bytes(110, 0));

  const std::vector<std::size_t> frames = FrameOffsets(f);
  ASSERT_EQ(frames.size(), 4u) << "n pictures give n + 1 frames";
  // First frame: colour chunk of 778 bytes (1 packet of 256 colours, >> 2), then byte-run data.
  const std::uint8_t* first = f.data() + frames[0];
  EXPECT_EQ(LoadU16LE(first + 4), 0xF1FA);
  EXPECT_EQ(LoadU16LE(first + 6), 2);
  EXPECT_EQ(LoadU32LE(first + 16), 778u);
  EXPECT_EQ(LoadU16LE(first + 20), 11);
  EXPECT_EQ(Bytes(first + 22, first + 26), Bytes({1, 0, 0, 0}));
  EXPECT_EQ(Bytes(first + 26 + 3 * 200, first + 26 + 3 * 201), Bytes({200 >> 2, 55 >> 2, 100 >> 2}));
  const std::uint32_t dataChunk = LoadU32LE(first + 16 + 778);
  EXPECT_EQ(LoadU16LE(first + 16 + 778 + 4), 15);
  EXPECT_EQ(LoadU32LE(first), 800 + dataChunk - 6);
  // Row 0 of the bands: 161 bytes of 0 then 159 of 16, two runs each.
  EXPECT_EQ(Bytes(first + 800, first + 809), Bytes({4, 127, 0, 34, 0, 127, 16, 32, 16}));
  // Delta frame 1: lines 10..12, one type-12 chunk.
  const std::uint8_t* d1 = f.data() + frames[1];
  EXPECT_EQ(LoadU16LE(d1 + 6), 1);
  EXPECT_EQ(LoadU16LE(d1 + 20), 12);
  EXPECT_EQ(LoadU16LE(d1 + 22), 10);
  EXPECT_EQ(LoadU16LE(d1 + 24), 3);
  // Each line: 1 skip packet (100, 0) and one copy packet (0, 1, 77).
  EXPECT_EQ(Bytes(d1 + 26, d1 + 26 + 18), Bytes({2, 100, 0, 0, 1, 77, 2, 100, 0, 0, 1, 77, 2, 100, 0, 0, 1, 77}));
  EXPECT_EQ(LoadU32LE(d1), 16u + 6 + 4 + 18);
  EXPECT_EQ(LoadU32LE(d1 + 16), 6u + 4 + 18);
  // Delta frame 2, equal to frame 1: 26 bytes, 0 lines to skip, 0 lines.
  const std::uint8_t* d2 = f.data() + frames[2];
  EXPECT_EQ(Bytes(d2, d2 + 26),
            Bytes({26, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 12, 0, 0, 0, 0, 0}));
  // Ring frame back to frame 0: the same three lines.
  const std::uint8_t* ring = f.data() + frames[3];
  EXPECT_EQ(LoadU16LE(ring + 22), 10);
  EXPECT_EQ(LoadU16LE(ring + 24), 3);
  EXPECT_EQ(frames[3] + LoadU32LE(ring), f.size());
}

TEST_F(FliWriterFile, NoiseIsWrittenUncompressed) {
  const Dib a = Noise(1);
  const Dib b = Noise(2);
  Written w;
  RunWriter({&a, &b}, host, Path("noise.fli"), w);
  ASSERT_EQ(w.failedAt, -1);
  const std::vector<std::size_t> frames = FrameOffsets(w.bytes);
  ASSERT_EQ(frames.size(), 3u);
  const std::uint8_t* first = w.bytes.data() + frames[0];
  EXPECT_EQ(LoadU32LE(first), 800u + 64000);
  EXPECT_EQ(LoadU16LE(first + 16 + 778 + 4), 16);
  EXPECT_EQ(LoadU32LE(first + 16 + 778), 64006u);
  // Top row first.
  EXPECT_EQ(Bytes(first + 800, first + 800 + 320), Bytes(a.bmp + 199 * 320, a.bmp + 200 * 320));
  const std::uint8_t* delta = w.bytes.data() + frames[1];
  EXPECT_EQ(LoadU32LE(delta), 16u + 6 + 64000);
  EXPECT_EQ(LoadU16LE(delta + 20), 16);
  EXPECT_EQ(Bytes(delta + 22, delta + 22 + 320), Bytes(b.bmp + 199 * 320, b.bmp + 200 * 320));
}

TEST_F(FliWriterFile, WriteFailuresCarryTheSystemsReason) {
  // A full device, Cancel at each prompt: every write's box carries ENOSPC,
  // which a terminal shows after the box's text.
  const Dib a = MakeFrame([](int x, int) { return static_cast<std::uint8_t>(x); });
  Dib b = CopyFrame(a);
  b.bmp[100] = 9;
  FilePtr full(std::fopen("/dev/full", "wb"));
  REQUIRE_OR_SKIP(full != nullptr) << "no /dev/full";
  struct Case {
    const char* name;
    std::function<int(ConversionObserver&)> write;
    const char* message;
  };
  const Case cases[] = {
      {"file header", [&](ConversionObserver& o) { return WriteFliHeader(o, full.get(), a); }, kErrorFileWrite},
      {"delta frame", [&](ConversionObserver& o) { return WriteFliDeltaFrame(o, full.get(), a, b); },
       kErrorDeltafileWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost h;
    h.answers = {AnswerCancel};
    ConverterBoxes observer(h);  // the disk-full prompt's owner
    EXPECT_EQ(c.write(observer), 0);
    ASSERT_EQ(h.shown.size(), 2u);
    EXPECT_EQ(h.shown[0].caption, "Disk Full");
    EXPECT_EQ(h.shown[1].text, c.message);
    EXPECT_EQ(h.shown[1].systemError, ENOSPC);
  }
}

TEST_F(FliWriterFile, RefusesPicturesItCannotWrite) {
  const Dib big = MakeFrame([](int, int) { return 0; }, 640, 480);
  const Dib deep = MakeFrame([](int, int) { return 0; }, 320, 200, 4);
  const Dib good = MakeFrame([](int x, int) { return static_cast<std::uint8_t>(x); });
  const Dib other = MakeFrame([](int, int) { return 0; }, 320, 100);
  struct Case {
    const char* name;
    std::vector<const Dib*> frames;
    const char* message;
    int failedAt;
  };
  const Case cases[] = {
      {"640x480", {&big}, kErrorFliSize, 0},
      {"depth 4", {&deep}, kErrorFliDepth, 0},
      {"later frame of another size", {&good, &other}, kErrorFrameSizeDiffers, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost h;
    Written w;
    RunWriter(c.frames, h, Path("refused.fli"), w);
    EXPECT_EQ(w.failedAt, c.failedAt);
    ASSERT_EQ(h.shown.size(), 1u);
    EXPECT_EQ(h.shown[0].text, c.message);
    EXPECT_EQ(h.shown[0].caption, "Ruzar Ezazazeva");
    EXPECT_EQ(h.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(w.runFailed);
  }
}

// The pictures of a sequence as the player shows them: RGB, top row first.
Bytes ExpectedRgb(const Dib& frame, const Dib& first, bool sixBits) {
  Bytes rgb;
  const std::uint8_t* table = DibColourTable(first);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t* e = table + 4 * frame.bmp[static_cast<std::size_t>(199 - y) * 320 + x];
      for (int ch : {2, 1, 0}) rgb.push_back(sixBits ? static_cast<std::uint8_t>(e[ch] & 0xFC) : e[ch]);
    }
  return rgb;
}

// A sequence with every kind of frame: byte-run first frame, line-coded
// changes, a held frame, an all-noise frame (uncompressed), and back.
std::vector<Dib> MixedSequence() {
  std::vector<Dib> frames;
  frames.push_back(MakeFrame([](int x, int y) { return static_cast<std::uint8_t>((x / 8 + y / 8) % 64); }));
  frames.push_back(CopyFrame(frames.back()));
  for (int y = 50; y < 90; ++y)
    for (int x = 30; x < 200; ++x) frames.back().bmp[static_cast<std::size_t>(199 - y) * 320 + x] = 200;
  frames.push_back(CopyFrame(frames.back()));  // held
  frames.push_back(Noise(7));
  frames.push_back(CopyFrame(frames[0]));
  frames.back().bmp[0] = 99;  // only the bottom-left pixel
  return frames;
}

TEST_F(FliWriterFile, PlayerReadsBackEveryFrame) {
  const std::vector<Dib> frames = MixedSequence();
  std::vector<const Dib*> refs;
  for (const Dib& d : frames) refs.push_back(&d);
  Written w;
  RunWriter(refs, host, Path("mixed.fli"), w);
  ASSERT_EQ(w.failedAt, -1);

  FilePtr file(std::fopen(w.path.c_str(), "rb"));
  FliAnimation state;
  ScriptedHost readerHost;
  ASSERT_EQ(ReadFli(&readerHost, file.get(), state), 1);
  const Bytes first(state.dib->bmp, state.dib->bmp + state.dib->imageSize);
  EXPECT_EQ(first, Bytes(frames[0].bmp, frames[0].bmp + frames[0].imageSize));
  // Colours come back at 6 bits a channel.
  const std::uint8_t* table = DibColourTable(*state.dib);
  const std::uint8_t* source = DibColourTable(frames[0]);
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(table[i], source[i] & 0xFC) << i;
  std::vector<Bytes> pixels;
  DirtyRect dirty;
  SetEmptyDirtyRect(dirty, *state.dib);
  while (DecodeFliFrame(*state.dib, state.frames, dirty))
    pixels.emplace_back(state.dib->bmp, state.dib->bmp + state.dib->imageSize);
  ASSERT_EQ(pixels.size(), frames.size());
  for (std::size_t i = 1; i <= frames.size(); ++i) {
    const Dib& expected = i < frames.size() ? frames[i] : frames[0];
    EXPECT_EQ(pixels[i - 1], Bytes(expected.bmp, expected.bmp + expected.imageSize)) << "frame " << i;
  }
}

// ffmpeg decodes every frame, the ring frame included, to the input
// pictures, and a held frame is 26 bytes with 0 lines to skip and 0 lines.
TEST_F(FliWriterFile, FfmpegDecodesEveryFrameIncludingHeldFrames) {
  const bool haveFfmpeg = FfmpegAvailable();
  const Dib same = MakeFrame([](int x, int y) { return static_cast<std::uint8_t>(x ^ y); });
  std::vector<Dib> mixed = MixedSequence();
  struct Sequence {
    const char* name;
    std::vector<const Dib*> frames;
    std::size_t heldFrames;  // frames equal to the one before, ring frame included
  };
  const Sequence sequences[] = {
      {"mixed, one picture repeated", {&mixed[0], &mixed[1], &mixed[2], &mixed[3], &mixed[4]}, 1},
      {"all the same picture", {&same, &same, &same, &same}, 4},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    Written w;
    RunWriter(s.frames, host, Path("ffmpeg.fli"), w);
    ASSERT_EQ(w.failedAt, -1);
    std::size_t held = 0;
    for (std::size_t at : FrameOffsets(w.bytes)) {
      const std::uint8_t* frame = w.bytes.data() + at;
      if (LoadU32LE(frame) != 26) continue;
      ++held;
      EXPECT_EQ(LoadU16LE(frame + 20), 12);
      EXPECT_EQ(LoadU16LE(frame + 22), 0) << "lines to skip";
      EXPECT_EQ(LoadU16LE(frame + 24), 0) << "line count";
    }
    EXPECT_EQ(held, s.heldFrames);

    if (!haveFfmpeg) continue;
    std::vector<Bytes> decoded;
    std::string errors;
    ASSERT_TRUE(DecodeWithFfmpeg(w.path.string(), 320, 200, decoded, &errors)) << errors;
    EXPECT_EQ(errors, "");
    ASSERT_EQ(decoded.size(), s.frames.size() + 1);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      const Dib& expected = i < s.frames.size() ? *s.frames[i] : *s.frames[0];
      Bytes theirs = decoded[i];
      for (std::uint8_t& v : theirs) v &= 0xFC;  // ffmpeg widens 6-bit colours by bit replication
      EXPECT_TRUE(theirs == ExpectedRgb(expected, *s.frames[0], true)) << "frame " << i;
    }
  }
  REQUIRE_OR_SKIP(haveFfmpeg) << "ffmpeg is not installed: only the layout was checked";
}

}  // namespace
