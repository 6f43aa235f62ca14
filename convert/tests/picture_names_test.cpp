// Picture names: which name formats may be expanded, and how names and
// numbers are read.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

#include "convert/picture_names.h"
#include "tests/temp_folder.h"

namespace {

TEST(PictureNamesTest, OnlyFormatsWithExactlyOneIntegerConversionAreExpanded) {
  // "%%" counts as text, and the one conversion may have flags, width and precision, as in
  // "%-5.3i". Refused are formats that take a second argument ("%*d"), another type than int
  // ("%ld", "%s"), or a width or precision above 255.
  const struct {
    const char* format;
    bool valid;
  } cases[] = {
      {"%03d.PIC", true},
      {"%d", true},
      {"frame_%-5.3i.bmp", true},
      {"%+ #0x", true},
      {"%%%04u%%.tga", true},
      {"%X.pcx", true},
      {"%o", true},
      {"", false},
      {"walk.bmp", false},
      {"%%d", false},
      {"%s", false},
      {"%d%d", false},
      {"%*d", false},
      {"%.*d", false},
      {"%ld", false},
      {"%hhd", false},
      {"%n", false},
      {"%c", false},
      {"%f", false},
      {"%p", false},
      {"%1$d", false},
      {"abc%", false},
      {"%256d", false},
      {"%3.300d", false},
      {"%d%", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidNameFormat(c.format), c.valid) << c.format;
  EXPECT_TRUE(IsValidNameFormat("%255d"));
  // The length of 5 keeps the null and the "%s" behind it in the string. A check that stopped at
  // the null would see only "%d" and accept it.
  EXPECT_FALSE(IsValidNameFormat(std::string("%d\0%s", 5)));
}

TEST(PictureNamesTest, NameIsPrefixFollowedByTheExpandedFormat) {
  std::string name;
  ASSERT_TRUE(BuildPictureName("/anim/walk", "%03d.PIC", 7, name));
  EXPECT_EQ(name, "/anim/walk007.PIC");
  ASSERT_TRUE(BuildPictureName("", "%%%d%%", -12, name));
  EXPECT_EQ(name, "%-12%");
  const std::string longPrefix(5000, 'p');
  ASSERT_TRUE(BuildPictureName(longPrefix, "%0255d", 1, name));
  // 5000 characters of prefix and 255 of zero-padded number: neither is cut short.
  EXPECT_EQ(name.size(), 5255u);
  EXPECT_FALSE(BuildPictureName("/anim/walk", "%s", 7, name));
  // The name still held the 5255 characters of the call before, so a refused format must clear it.
  EXPECT_TRUE(name.empty());
}

// Leading spaces are skipped and reading stops at the first character that is not a digit; text
// without digits gives 0. Numbers beyond int are held at its ends instead of wrapping.
TEST(PictureNamesTest, DecimalReadingTakesSignAndDigitsAndHoldsTheRange) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0},
               {"1000000", 1000000},
               {"  42x", 42},
               {"-5", -5},
               {"+7", 7},
               {"", 0},
               {"abc", 0},
               {"-", 0},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
}

// The run a chosen picture belongs to: the format from its number's width
// and what follows, the range from the pictures that exist around it.
TEST(PictureNamesTest, AChosenPictureGivesItsNumberedRun) {
  TempFolder folder;
  const auto touch = [&](const std::string& name) { std::ofstream((folder.path() / name).string()) << "x"; };
  for (const char* name : {"a7.PIC", "a8.PIC", "a9.PIC", "a10.PIC", "b%_0002.tga", "c010.bmp", "c011.bmp"}) touch(name);
  // Appending an empty name leaves a trailing separator, so file names can be joined on as plain
  // text.
  const std::string at = (folder.path() / "").string();
  const struct {
    const char* chosen;
    const char* format;
    int first, last;
  } cases[] = {
      {"a8.PIC", "%01d.PIC", 7, 10},      // no padding: 10 follows 9
      {"b%_0002.tga", "%04d.tga", 2, 2},  // alone; the '%' stays in the prefix
      {"c011.bmp", "%03d.bmp", 10, 11},   // the last one picked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::optional<NumberedRun> run = FindNumberedRun(at + c.chosen);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->format, c.format);
    EXPECT_EQ(run->first, c.first);
    EXPECT_EQ(run->last, c.last);
    std::string name;
    // The prefix is not expanded, so "b%_" and "%04d.tga" with 2 give back b%_0002.tga, a file
    // that exists.
    ASSERT_TRUE(BuildPictureName(run->prefix, run->format, c.first, name));
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
  EXPECT_FALSE(FindNumberedRun(at + "walk.bmp"));
  // What follows the number keeps a '%' as text.
  touch("d01.b%p");
  // A bare "%p" in the format would be a second conversion, which IsValidNameFormat refuses;
  // doubled, it expands back to the name's own '%'.
  const std::optional<NumberedRun> percent = FindNumberedRun(at + "d01.b%p");
  ASSERT_TRUE(percent);
  EXPECT_EQ(percent->format, "%02d.b%%p");
  EXPECT_EQ(percent->first, 1);
}

}  // namespace
