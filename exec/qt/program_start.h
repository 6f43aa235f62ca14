// Starting another program of the toolset: detached, with the program path
// and its arguments given apart, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Starts the program; gives whether it could be started (callers may ignore
// it, as the programs were designed to).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// A test installs a recorder: StartProgram then hands the call to it and
// starts nothing; the recorder's return value is the result.
using ProgramStartHook = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
void SetProgramStartHook(ProgramStartHook hook);  // empty: really start
