#include "exec/failure_notes.h"

namespace {
FailurePosition latest;
}

int NoteSourcePosition(const char* module, int line) {
  latest.module = module ? module : "";
  latest.line = line;
  return 0;
}

int NoteCondition(int /*number*/, const std::string& /*detail*/) { return 0; }

int NoteFailure(const char* module, int line, int condition, const std::string& detail) {
  NoteSourcePosition(module, line);
  return NoteCondition(condition, detail);
}

FailurePosition LatestFailurePosition() { return latest; }
