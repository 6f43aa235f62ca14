// The converter reads its arguments as typed, Qt's own options among them.

#include "convert/converter_options.h"
#include "convert/converter_startup.h"
#include "exec/profile.h"

#include "tests/program_entry.h"

namespace {

// Qt would take -reverse off and leave a start without arguments, which
// takes the renderer's hand-over; typed, it is an invalid option and the
// settings are not looked at.
TEST_F(ProgramEntryTest, ConverterReportsQtsOptionsAsInvalidAndLeavesTheHandOver) {
  const std::pair<const char*, const char*> handOver[] = {
      {"LastPic", "walk"}, {"Format", "%03d.bmp"}, {"FirstFrame", "0"}, {"LastFrame", "1"}, {"Go", "YES"}};
  for (const auto& [key, value] : handOver)
    ASSERT_TRUE(WriteProfileString(kConverterIni, kConverterSection, key, value));
  RunEntry(DeltaconvMain, {"deltaconv", "-reverse"});
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0].text, kInvalidOptionMessage);
  EXPECT_EQ(GetProfileString(kConverterIni, kConverterSection, "Go", "", 10), "YES");
  EXPECT_EQ(WindowsClosed(), std::vector<std::string>{"Ruzar Ezazazeva"});
  EXPECT_TRUE(started.empty());
}

}  // namespace
