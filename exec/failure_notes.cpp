#include "exec/failure_notes.h"

namespace {
// Each thread keeps its own: a picture loaded on a loader thread notes its
// failure where that thread reads it back.
thread_local FailurePosition latest;
}  // namespace

int NoteSourcePosition(const char* module, int line) {
  latest.module = module ? module : "";
  latest.line = line;
  latest.systemError = 0;
  latest.detail.clear();
  return 0;
}

int NoteCondition(int /*number*/, const std::string& /*detail*/) { return 0; }

int NoteFailure(const char* module, int line, int condition, const std::string& detail, int systemError) {
  NoteSourcePosition(module, line);
  latest.systemError = systemError;
  latest.detail = detail;
  return NoteCondition(condition, detail);
}

FailurePosition LatestFailurePosition() { return latest; }
