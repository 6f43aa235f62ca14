// The sequences dlt pack takes as people write them: one numbered pattern,
// or the pictures themselves; and the end of a sequence, which is no error.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/dlt/tests/dlt_test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes `count` pictures and names picture k `names(k)`; gives their bytes.
std::vector<Bytes> WriteNamed(const TempFolder& folder, int count, const std::function<std::string(int)>& names) {
  const std::vector<Bytes> pictures = WriteSequence(folder, "w", count, 13, 5, 8);
  for (int k = 0; k < count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "w%03d.PIC", k);
    fs::rename(folder / name, folder / names(k));
  }
  return pictures;
}

// The pictures of the packed file, as dlt unpack writes them.
std::vector<Bytes> Unpack(const TempFolder& folder, const std::string& packed) {
  const std::string out = folder / ("u-" + fs::path(packed).filename().string());
  EXPECT_EQ(RunDlt({"unpack", "--quiet", packed, out}).exitCode, 0);
  std::vector<Bytes> pictures;
  for (int k = 0;; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.bmp", k);
    if (!fs::exists(out + name)) return pictures;
    pictures.push_back(ReadFile(out + name));
  }
}

std::string FrameName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.bmp", number);
  return name;
}

TEST(DltPackNames, APatternFindsItsFirstNumberAndEndsQuietlyAtTheLast) {
  TempFolder folder;
  // Numbered from 1, as renderers and ffmpeg write them.
  const std::vector<Bytes> pictures = WriteNamed(folder, 5, [](int k) { return FrameName(k + 1); });
  const std::string packed = folder / "a.dlt";
  ToolRun pack = RunDlt({"pack", folder / "frame_%04d.bmp", packed});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.err, "dlt pack: 5 pictures packed; the sequence ends before " + folder / FrameName(6) +
                          ", which is not there\n");
  EXPECT_EQ(Unpack(folder, packed), pictures);

  ToolRun quiet = RunDlt({"pack", "-q", "-o", folder / "frame_%04d.bmp", packed});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  // --from gives the first number; --to the last.
  ToolRun part = RunDlt({"pack", "-q", "--from", "2", "--to", "3", folder / "frame_%04d.bmp", folder / "b.dlt"});
  ASSERT_EQ(part.exitCode, 0) << part.err;
  EXPECT_EQ(Unpack(folder, folder / "b.dlt"), (std::vector<Bytes>{pictures[1], pictures[2]}));
}

TEST(DltPackNames, AListOfPicturesIsTakenInNameOrder) {
  TempFolder folder;
  // f8, f9, f10, f11: a shell's glob gives them as f10 f11 f8 f9.
  const std::vector<Bytes> pictures = WriteNamed(folder, 4, [](int k) { return "f" + std::to_string(k + 8) + ".bmp"; });
  const std::string packed = folder / "list.dlt";
  ToolRun pack =
      RunDlt({"pack", "-q", folder / "f10.bmp", folder / "f11.bmp", folder / "f8.bmp", folder / "f9.bmp", packed});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  EXPECT_EQ(Unpack(folder, packed), pictures);
  // One picture given is a list of one.
  ASSERT_EQ(RunDlt({"pack", "-q", folder / "f9.bmp", folder / "one.dlt"}).exitCode, 0);
  EXPECT_EQ(Unpack(folder, folder / "one.dlt"), (std::vector<Bytes>{pictures[1]}));
}

TEST(DltPackNames, NamesThatMakeNoSequenceAreRefusedWithTheReason) {
  TempFolder folder;
  WriteNamed(folder, 3, [](int k) { return FrameName(k * 2 + 5); });  // 5, 7, 9
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
  };
  const Case cases[] = {
      {{"pack", folder / FrameName(5), folder / FrameName(7), folder / "x.dlt"},
       2,
       FrameName(5) + " is followed by " + folder / FrameName(7)},
      {{"pack", folder / "frame_%04d.bmp", folder / "x.dlt"},
       1,
       "dlt pack: " + folder / "frame_%04d.bmp" + ": no picture numbered 0 to 4 (--from gives the first number)\n"},
      {{"pack", "--format", "%03d.bmp", folder / "frame_%04d.bmp", folder / "x.dlt"},
       2,
       "--format goes with PREFIX, not with a pattern or a list of pictures"},
      {{"pack", "--from", "1", folder / FrameName(5), folder / "x.dlt"},
       2,
       "--from and --to go with PREFIX or a pattern, not with a list of pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ToolRun run = RunDlt(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(folder / "x.dlt"));
}

}  // namespace
