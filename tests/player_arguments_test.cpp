// The player reads its arguments as typed, Qt's own options among them.

#include "player/player_startup.h"
#include "player/player_state.h"

#include "tests/program_entry.h"

namespace {

// -reverse is the repeat option to the player: "everse" holds no number, so
// no pass is played.
TEST_F(ProgramEntryTest, PlayerTakesQtsOptionsAsItsOwn) {
  ResetPlayer();
  EXPECT_EQ(RunEntry(AnivueMain, {"anivue", "-reverse"}), 0);
  EXPECT_EQ(Player().passCount, 0);
  EXPECT_EQ(WindowsClosed(), std::vector<std::string>{"Davor Ivez"});  // the delta-file dialog, cancelled
  ResetPlayer();
}

}  // namespace
