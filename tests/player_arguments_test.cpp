// The player reads its arguments as typed, Qt's own options among them.
#include "player/player_startup.h"
#include "player/player_window.h"
#include "player/tests/delta_test_files.h"
#include "tests/program_entry.h"

namespace {

// -reverse is the repeat option to the player: "everse" holds no number, so
// the file opens and no pass is played.
TEST_F(ProgramEntryTest, PlayerTakesQtsOptionsAsItsOwn) {
  const std::string path = folder / "walk.dlt";
  WriteDeltaFile(path, TestSequence(8, 4, 8, 4, 5), kByteDelta);
  long framesPresented = -1;
  BeforeClosing() = [&framesPresented](QWidget* window) {
    if (auto* player = qobject_cast<PlayerWindow*>(window)) framesPresented = player->FramesPresented();
  };
  EXPECT_EQ(RunEntry(AnivueMain, {"anivue", "-reverse", path}), 0);
  EXPECT_EQ(WindowsClosed(), std::vector<std::string>{path});
  EXPECT_EQ(framesPresented, 0) << "the file played";
}

}  // namespace
