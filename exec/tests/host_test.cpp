/*
 * Checks that the note functions give 0 and that the latest noted position can be read back.
 */
#include "exec/host.h"
#include "exec/failure_notes.h"

#include <gtest/gtest.h>

TEST(FailureNotes, KeepsTheLatestPositionAndReturnZero) {
  EXPECT_EQ(NoteSourcePosition("resio/KXIFF", 10), 0);
  EXPECT_EQ(NoteSourcePosition("resio/LOADBMP", 42), 0);
  EXPECT_EQ(NoteCondition(2030, "detail"), 0);
  FailurePosition p = LatestFailurePosition();
  // The NoteCondition call after the two positions leaves the later one in place.
  EXPECT_EQ(p.module, "resio/LOADBMP");
  EXPECT_EQ(p.line, 42);
}

TEST(FailureNotes, OneCallNotesPositionAndConditionAndReturnsZero) {
  EXPECT_EQ(NoteFailure("resio/LOADTIFF", 31, 2030), 0);
  FailurePosition p = LatestFailurePosition();
  EXPECT_EQ(p.module, "resio/LOADTIFF");
  EXPECT_EQ(p.line, 31);
}
