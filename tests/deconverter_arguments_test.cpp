// The deconverter reads its arguments as typed, Qt's own options among them.

#include "deconvert/deconversion.h"
#include "deconvert/deconverter_options.h"
#include "deconvert/deconverter_startup.h"

#include "tests/program_entry.h"

namespace {

TEST_F(ProgramEntryTest, DeconverterEndsAtQtsOptionsWithUnknownArgument) {
  for (const char* option : {"-reverse", "-platform"}) {
    SCOPED_TRACE(option);
    // Both options run in one fixture, so the first run's records are emptied here; otherwise the
    // second would count two boxes and fail the size check.
    boxes.shown.clear();
    WindowsClosed().clear();
    EXPECT_EQ(RunEntry(DeconverterMain, {"unseq", option, "offscreen"}), 0);
    // An assertion that stops the test, since the next lines read shown[0].
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kUnknownArgumentText);
    EXPECT_EQ(boxes.shown[0].caption, kDeconverterTitle);
    EXPECT_TRUE(WindowsClosed().empty()) << "the dialog opened";
  }
}

}  // namespace
