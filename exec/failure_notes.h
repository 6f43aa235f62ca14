// Failure notes: on each failure path the container and the picture readers
// note their source module and line, then a condition number. Nothing in the
// system shows what is kept; the latest position stays readable for tests,
// each thread's own.
#pragma once

#include <string>

// Keeps module and line as the latest failure position. Returns 0 so a
// failure path can end with `return NoteSourcePosition(...)`-style code.
int NoteSourcePosition(const char* module, int line);
// Notes a condition number with an optional detail; keeps nothing.
int NoteCondition(int number, const std::string& detail = std::string());

// Both notes of a failure path in one call: the module and line, then the
// condition. A failed system call passes its errno as `systemError`, so the
// run that reports the failure can give the system's reason; a reader that
// refuses a file passes what is wrong with it as `detail`, kept as the
// position's reason. Returns 0, as NoteSourcePosition does.
int NoteFailure(const char* module, int line, int condition, const std::string& detail = std::string(),
                int systemError = 0);

struct FailurePosition {
  std::string module;
  int line = 0;
  int systemError = 0;  // the errno noted with the failure, 0 when none was
  // The detail noted with the failure: for a picture a reader refused, what
  // it does not read ("RLE24 is not read"), which a terminal shows after
  // the picture's name.
  std::string detail;
};
FailurePosition LatestFailurePosition();

// Notes the position of the calling line under the given module name.
#define NOTE_FAILURE(module) NoteSourcePosition((module), __LINE__)
