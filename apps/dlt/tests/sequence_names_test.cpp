// The sequence names of dlt pack's operands: patterns, lists of pictures
// and the first number found.
#include "apps/dlt/sequence_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/file_bytes.h"
#include "tests/temp_folder.h"

namespace {

TEST(SequenceNames, APatternSplitsAtItsOneConversion) {
  struct Case {
    const char* pattern;
    bool valid;
    const char* prefix;
    const char* format;
  };
  // The prefix is literal text, so "100%%_" comes out as "100%_", while the format still has to go
  // through printf-style formatting and keeps its "%%" doubled. Two conversions, none, or one that
  // is not a number are refused.
  const Case cases[] = {
      {"shots/frame_%04d.png", true, "shots/frame_", "%04d.png"},
      {"100%%_%d.png", true, "100%_", "%d.png"},
      {"f%3d%%.bmp", true, "f", "%3d%%.bmp"},
      {"a%d_%d.png", false, "", ""},
      {"plain.png", false, "", ""},
      {"f%s.png", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    NumberedRun run;
    ASSERT_EQ(SplitNamePattern(c.pattern, run), c.valid);
    // A refused pattern promises nothing about the run's fields, so they are compared for valid
    // patterns alone.
    if (!c.valid) continue;
    EXPECT_EQ(run.prefix, c.prefix);
    EXPECT_EQ(run.format, c.format);
  }
}

TEST(SequenceNames, NamesOrderWithTheirNumbersByValue) {
  std::vector<std::string> names = {"f10.png", "f9.png", "f1.png", "e2.png", "f010.png", "f09.png"};
  std::sort(names.begin(), names.end(), NameOrderLess);
  // The text before the number decides first, which puts e2 ahead of f1. Equal values fall back to
  // the width: f9 before f09, both 9, and f10 before f010.
  EXPECT_EQ(names, (std::vector<std::string>{"e2.png", "f1.png", "f9.png", "f09.png", "f10.png", "f010.png"}));
}

TEST(SequenceNames, AListOfPicturesBecomesOneNumberedRun) {
  struct Case {
    std::vector<std::string> names;
    const char* prefix;  // null: refused, `said` in the reason
    const char* format;
    long long first, last;
    const char* said;
  };
  // Input order does not matter, but the sorted numbers must be consecutive. In take2/f7.tga the 7
  // counts and the folder's 2 stays in the prefix. The names f09 and f010 fit no single format,
  // since %02d writes 10 as "10" and %03d writes 9 as "009".
  const Case cases[] = {
      {{"s/f002.png", "s/f000.png", "s/f001.png"}, "s/f", "%03d.png", 0, 2, ""},
      {{"f9.bmp", "f10.bmp", "f8.bmp"}, "f", "%d.bmp", 8, 10, ""},
      {{"take2/f7.tga"}, "take2/f", "%d.tga", 7, 7, ""},
      {{"a1%.png", "a2%.png"}, "a", "%d%%.png", 1, 2, ""},
      {{"f000.png", "f001.png", "f003.png"}, nullptr, "", 0, 0, "f001.png is followed by f003.png"},
      {{"f000.png", "f001.bmp"}, nullptr, "", 0, 0, "differ besides their numbers"},
      {{"f09.png", "f010.png"}, nullptr, "", 0, 0, "different widths"},
      {{"frame.png"}, nullptr, "", 0, 0, "frame.png holds no picture number"},
      {{"f1234567890.png"}, nullptr, "", 0, 0, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    NumberedRun run;
    std::string error;
    ASSERT_EQ(RunFromNames(c.names, run, error), c.prefix != nullptr) << error;
    if (!c.prefix) {
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(run.prefix, c.prefix);
    EXPECT_EQ(run.format, c.format);
    EXPECT_EQ(run.first, c.first);
    EXPECT_EQ(run.last, c.last);
  }
}

// The steps share one folder and build on each other, so their order matters.
TEST(SequenceNames, TheFirstNumberIsTheFirstPictureFromZeroToFour) {
  TempFolder folder;
  NumberedRun run;
  ASSERT_TRUE(SplitNamePattern(folder / "f_%02d.png", run));
  EXPECT_FALSE(FindFirstNumber(run).has_value());
  WriteFile(folder / "f_05.png", Bytes{1});
  EXPECT_FALSE(FindFirstNumber(run).has_value());  // past 4: not a start
  // The number 1 lies within the searched range, so only its being a directory rules it out.
  std::filesystem::create_directory(folder / "f_01.png");
  EXPECT_FALSE(FindFirstNumber(run).has_value());  // not a picture file
  // With both 3 and 4 present, the lower one must win.
  WriteFile(folder / "f_03.png", Bytes{1});
  WriteFile(folder / "f_04.png", Bytes{1});
  EXPECT_EQ(FindFirstNumber(run), 3);
}

}  // namespace
