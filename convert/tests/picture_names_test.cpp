// Picture names: which name formats may be expanded, and how names and
// numbers are read.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "convert/picture_names.h"

namespace {

TEST(PictureNamesTest, OnlyFormatsWithExactlyOneIntegerConversionAreExpanded) {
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
  EXPECT_EQ(name.size(), 5255u);
  EXPECT_FALSE(BuildPictureName("/anim/walk", "%s", 7, name));
  EXPECT_TRUE(name.empty());
}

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

}  // namespace
