/*
 * Scans the arguments for the two questions answered on the terminal and tells the caller by 0 or
 * -1 whether to end or go on.
 */
#include "exec/terminal_answers.h"

#include <cstdio>
#include <cstring>

#ifndef VORK_VERSION
#error "VORK_VERSION is set by the build"
#endif

const char* ToolsetVersion() { return VORK_VERSION; }

std::string VersionLine(const char* program) { return std::string(program) + " (vork-delta) " + VORK_VERSION; }

int AnswerHelpOrVersion(int argc, const char* const* argv, const char* program, const char* usage) {
  // Starts at 1 because argv[0] is the program name.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      std::fflush(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", VersionLine(program).c_str());
      std::fflush(stdout);
      return 0;
    }
  }
  return -1;
}
