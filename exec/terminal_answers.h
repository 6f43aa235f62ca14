// The answers a program gives on the terminal before any window starts:
// its usage on --help and its version on --version, as every command-line
// program of the desktop does. Every other argument is the program's own.
#pragma once

#include <string>

// The toolset's version, as the package and every program give it.
const char* ToolsetVersion();

// The "PROGRAM (vork-delta) VERSION" line that --version prints.
std::string VersionLine(const char* program);

// When one of the arguments after the program name is exactly "--help" or
// "--version", prints the usage (to standard output) or the version line and
// gives 0; the first of the two found wins. Gives -1 when neither was asked,
// and the program goes on with its arguments as they are.
int AnswerHelpOrVersion(int argc, const char* const* argv, const char* program, const char* usage);
