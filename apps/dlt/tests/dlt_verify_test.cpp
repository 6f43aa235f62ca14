// dlt verify: every file the writers make is sound; damaged copies are
// refused with one line naming the first problem and its offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "apps/dlt/tests/dlt_test_support.h"
#include "tests/requirements.h"

namespace {

struct Chunk {
  std::string id;
  std::size_t offset = 0;  // of its header
  std::size_t size = 0;
};

// The chunks of a delta file as this writer lays them out: back to back
// after the 12-byte form header.
std::vector<Chunk> ChunksOf(const Bytes& file) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + GetU32(file, at + 4))
    chunks.push_back({std::string(file.begin() + at, file.begin() + at + 4), at, GetU32(file, at + 4)});
  return chunks;
}

std::vector<Chunk> DeltaChunks(const Bytes& file) {
  std::vector<Chunk> deltas;
  for (const Chunk& chunk : ChunksOf(file))
    if (chunk.id == "RDLT") deltas.push_back(chunk);
  return deltas;
}

std::string PackedFile(const TempFolder& folder, const char* type) {
  const std::string packed = folder / "anim.dlt";
  ToolRun pack = PackSequence(folder, type, 4, 16, 6, packed);
  EXPECT_EQ(pack.exitCode, 0) << pack.err;
  return packed;
}

TEST(DltVerify, DamagedDeltaFilesNameTheFirstProblemAndItsOffset) {
  struct Case {
    const char* what;
    // Damages the file (of records in units of `unit` bytes) and gives the
    // offset verify must name.
    std::function<std::size_t(Bytes& file, std::size_t unit)> damage;
    const char* said;
  };
  const Case cases[] = {
      {"truncated inside the third delta chunk",
       [](Bytes& file, std::size_t) {
         const Chunk third = DeltaChunks(file).at(2);
         file.resize(third.offset + 8 + third.size / 2);
         return third.offset;
       },
       "delta chunk is cut short"},
      {"a record pushed out of bounds",
       [](Bytes& file, std::size_t) {
         const Chunk first = DeltaChunks(file).at(0);
         SetU32(file, first.offset + 12, 0x7FFFFFF0);  // the first record's unit offset
         return first.offset + 8;
       },
       "runs past the pixel array"},
      {"a record ending one unit past the pixels",
       [](Bytes& file, std::size_t unit) {
         const Chunk key = ChunksOf(file).at(3);
         const std::size_t units = (key.size - GetU32(file, key.offset + 8 + 10)) / unit;
         const Chunk first = DeltaChunks(file).at(0);
         SetU32(file, first.offset + 12, static_cast<std::uint32_t>(units + 1 - GetU32(file, first.offset + 8)));
         return first.offset + 8;
       },
       "runs past the pixel array"},
      {"a closing delta that leaves the last byte of the picture wrong",
       [](Bytes& file, std::size_t) {
         // The key frame's last byte flipped: the first delta writes that
         // byte and a later one its first value back, which then differs
         // from the key frame's in that byte alone.
         const Chunk key = ChunksOf(file).at(3);
         file[key.offset + 8 + key.size - 1] ^= 0x01;
         return DeltaChunks(file).back().offset;
       },
       "the closing delta does not turn the last frame back into the key frame"},
      {"a record overlapping the one before",
       [](Bytes& file, std::size_t unit) {
         const Chunk first = DeltaChunks(file).at(0);
         const std::size_t second = first.offset + 8 + 8 + unit * GetU32(file, first.offset + 8);
         EXPECT_NE(GetU32(file, second), 0u) << "the fixture needs two records";
         SetU32(file, second + 4, GetU32(file, first.offset + 12));
         return second;
       },
       "overlaps or precedes"},
      {"a chunk out of order",
       [](Bytes& file, std::size_t) {
         // RHDR first, then RVRS.
         const std::vector<Chunk> chunks = ChunksOf(file);
         Bytes version(file.begin() + chunks[0].offset, file.begin() + chunks[1].offset);
         Bytes header(file.begin() + chunks[1].offset, file.begin() + chunks[2].offset);
         Bytes swapped(file.begin(), file.begin() + 12);
         swapped.insert(swapped.end(), header.begin(), header.end());
         swapped.insert(swapped.end(), version.begin(), version.end());
         swapped.insert(swapped.end(), file.begin() + chunks[2].offset, file.end());
         file = swapped;
         return std::size_t{12};
       },
       "chunk 'RHDR' out of order: 'RVRS' belongs here"},
      {"no closing delta",
       [](Bytes& file, std::size_t) {
         const std::vector<Chunk> deltas = DeltaChunks(file);
         file.resize(deltas.back().offset);
         SetU32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
         return deltas[deltas.size() - 2].offset;
       },
       "the closing delta does not turn the last frame back into the key frame"},
      {"a wrong form size",
       [](Bytes& file, std::size_t) {
         SetU32(file, 4, GetU32(file, 4) + 2);
         return std::size_t{4};
       },
       "form size"},
      {"a form of another type",
       [](Bytes& file, std::size_t) {
         file[8] = 'W';
         return std::size_t{8};
       },
       "is not 'VORK'"},
      {"a key frame without BM",
       [](Bytes& file, std::size_t) {
         const Chunk key = ChunksOf(file).at(3);
         file[key.offset + 8] = 'X';
         return key.offset + 8;
       },
       "does not begin with 'BM'"},
  };
  for (const char* type : {"byte", "dword"}) {
    const std::size_t unit = std::string(type) == "byte" ? 1 : 4;
    TempFolder folder;
    const std::string packed = PackedFile(folder, type);
    const Bytes original = ReadFile(packed);
    ASSERT_EQ(RunDlt({"verify", packed}).exitCode, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.what);
      Bytes damaged = original;
      const std::size_t offset = c.damage(damaged, unit);
      const std::string copy = folder / "damaged.dlt";
      WriteFile(copy, damaged);
      ToolRun verify = RunDlt({"verify", copy});
      EXPECT_EQ(verify.exitCode, 1);
      EXPECT_EQ(verify.err.rfind("dlt verify: " + copy + ": offset " + std::to_string(offset) + ": ", 0), 0u)
          << verify.err;
      EXPECT_NE(verify.err.find(c.said), std::string::npos) << verify.err;
      EXPECT_EQ(std::count(verify.err.begin(), verify.err.end(), '\n'), 1) << verify.err;
    }
  }
}

TEST(DltVerify, DamagedFliFilesAreRefused) {
  TempFolder folder;
  const std::string fli = folder / "anim.fli";
  ASSERT_EQ(PackSequence(folder, "fli", 3, 320, 200, fli).exitCode, 0);
  const Bytes original = ReadFile(fli);
  const std::size_t second = 128 + GetU32(original, 128);

  Bytes truncated(original.begin(), original.begin() + second + 40);
  WriteFile(folder / "truncated.fli", truncated);
  ToolRun cut = RunDlt({"verify", folder / "truncated.fli"});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find(": offset " + std::to_string(second) + ": frame of size"), std::string::npos) << cut.err;

  // Without its ring frame the last frame is not turned back into the first.
  const std::size_t ring = second + GetU32(original, second) + GetU32(original, second + GetU32(original, second));
  Bytes noRing(original.begin(), original.begin() + ring);
  WriteFile(folder / "noring.fli", noRing);
  ToolRun open = RunDlt({"verify", folder / "noring.fli"});
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_NE(open.err.find("the ring frame does not give back the first frame"), std::string::npos) << open.err;
}

// A 320 x 200 FLI file of the given frames (each a list of chunks, each
// chunk its type and data).
Bytes MakeFli(const std::vector<std::vector<std::pair<std::uint16_t, Bytes>>>& frames) {
  Bytes file(128, 0);
  auto put16 = [](Bytes& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put16(file, 4, 0xAF11);
  put16(file, 6, static_cast<unsigned>(frames.size() - 1));
  put16(file, 8, 320);
  put16(file, 10, 200);
  put16(file, 12, 8);
  for (const auto& chunks : frames) {
    Bytes frame(16, 0);
    put16(frame, 4, 0xF1FA);
    put16(frame, 6, static_cast<unsigned>(chunks.size()));
    for (const auto& [type, data] : chunks) {
      Bytes chunk(6, 0);
      SetU32(chunk, 0, static_cast<std::uint32_t>(6 + data.size()));
      put16(chunk, 4, type);
      chunk.insert(chunk.end(), data.begin(), data.end());
      frame.insert(frame.end(), chunk.begin(), chunk.end());
    }
    SetU32(frame, 0, static_cast<std::uint32_t>(frame.size()));
    file.insert(file.end(), frame.begin(), frame.end());
  }
  SetU32(file, 0, static_cast<std::uint32_t>(file.size()));
  return file;
}

TEST(DltVerify, FliChunksReachingOutsideThePictureAreRefused) {
  TempFolder folder;
  const std::pair<std::uint16_t, Bytes> black = {13, {}};
  const std::pair<std::uint16_t, Bytes> nothing = {12, {0, 0, 0, 0}};  // DELTA_FLI of no lines
  struct Case {
    const char* what;
    Bytes delta;  // DELTA_FLI data of the second frame
  };
  const Case cases[] = {
      // Line 0: skip 250 columns, then a run of 100 bytes: past column 319.
      {"a run past the right edge", {0, 0, 1, 0, 1, 250, static_cast<std::uint8_t>(-100), 5}},
      // Lines 199 and 200: the second lies below the picture.
      {"a line below the picture", {199, 0, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = MakeFli({{black}, {{12, c.delta}}, {black}});
    const std::string path = folder / "outside.fli";
    WriteFile(path, file);
    ToolRun verify = RunDlt({"verify", path});
    EXPECT_EQ(verify.exitCode, 1);
    // The second frame follows the first: header 16, BLACK chunk 6.
    EXPECT_NE(verify.err.find(": offset 150: frame reaches outside the picture"), std::string::npos) << verify.err;
  }
  // The same file inside the picture is sound.
  WriteFile(folder / "inside.fli", MakeFli({{black}, {nothing}, {black}}));
  ToolRun sound = RunDlt({"verify", folder / "inside.fli"});
  EXPECT_EQ(sound.exitCode, 0) << sound.err;
}

TEST(DltVerify, SampleAnimations) {
  const std::filesystem::path samples = std::filesystem::path(VORK_SAMPLES_DIR) / "fli";
  REQUIRE_OR_SKIP(std::filesystem::is_directory(samples)) << "no samples at " << samples;
  for (const char* sound : {"a.fli", "2422.flc", "ANN2.FLI", "SUN.CEL"}) {
    ToolRun verify = RunDlt({"verify", (samples / sound).string()});
    EXPECT_EQ(verify.exitCode, 0) << sound << ": " << verify.err;
  }
  // Fuzzer finds and damaged files: refused with one line, never a crash.
  for (const char* damaged :
       {"crash-5762152299364352.fli", "fli_overflow.fli", "timeout-9139147ce93e20eb14088fe238e541443ffd64b3.fli"}) {
    const std::string path = (samples / damaged).string();
    ToolRun verify = RunDlt({"verify", path});
    EXPECT_EQ(verify.exitCode, 1) << damaged;
    EXPECT_EQ(std::count(verify.err.begin(), verify.err.end(), '\n'), 1) << verify.err;
    // info describes what it can read; it must end normally either way.
    ToolRun info = RunDlt({"info", path});
    EXPECT_TRUE(info.exitCode == 0 || info.exitCode == 1) << damaged << " gave " << info.exitCode;
    TempFolder folder;
    ToolRun unpack = RunDlt({"unpack", path, folder / "f"});
    EXPECT_EQ(unpack.exitCode, 1) << damaged << ": " << unpack.err;
  }
}

}  // namespace

// 166 bytes that state a 32767 x 32767 FLC frame: a header, one BLACK frame
// and an empty ring frame. Nothing in the file backs the frame, so it is
// refused before anything is allocated, and nothing is written.
TEST(DltVerify, AFrameSizeNothingBacksIsRefusedWithItsOffset) {
  TempFolder folder;
  Bytes file(128, 0);
  SetU32(file, 0, 166);
  const std::uint8_t fields[] = {0x12, 0xAF, 1, 0, 0xFF, 0x7F, 0xFF, 0x7F, 8, 0};  // magic, frames, size, depth
  std::copy(std::begin(fields), std::end(fields), file.begin() + 4);
  Bytes black(16, 0);  // frame header: size 22, type 0xF1FA, one chunk
  SetU32(black, 0, 22);
  black[4] = 0xFA, black[5] = 0xF1, black[6] = 1;
  const Bytes blackChunk = {6, 0, 0, 0, 13, 0};  // size 6, BLACK
  black.insert(black.end(), blackChunk.begin(), blackChunk.end());
  Bytes ring(16, 0);  // an empty ring frame
  SetU32(ring, 0, 16);
  ring[4] = 0xFA, ring[5] = 0xF1;
  file.insert(file.end(), black.begin(), black.end());
  file.insert(file.end(), ring.begin(), ring.end());
  ASSERT_EQ(file.size(), 166u);
  const std::string path = folder / "huge.flc";
  WriteFile(path, file);

  ToolRun verify = RunDlt({"verify", path});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_NE(verify.err.find(path + ": offset 8: the first frame cannot be decoded: Unsupported FLI size"),
            std::string::npos)
      << verify.err;

  const std::filesystem::path out = folder / "out";
  std::filesystem::create_directory(out);
  ToolRun unpack = RunDlt({"unpack", path, out / "f"});
  EXPECT_EQ(unpack.exitCode, 1);
  EXPECT_NE(unpack.err.find(path + ": offset 8: Unsupported FLI size"), std::string::npos) << unpack.err;
  EXPECT_TRUE(std::filesystem::is_empty(out));
}
