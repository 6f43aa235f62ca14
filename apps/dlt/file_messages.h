// The one wording of each failure of an input file on the terminal: the
// command, the file, then what is wrong, with the offset where the file is
// bad and the system's reason where there is one:
//   dlt info: walk.dlt: cannot open: No such file or directory
//   dlt info: walk.gif: not a delta, FLI or FLC file
//   dlt verify: walk.dlt: offset 1176: the key frame image is cut short
//   dlt pack: out/walk.dlt: cannot create: No such file or directory
// The dialogs keep their own texts; this is the terminal's wording only.
#pragma once

#include <string>

#include "apps/dlt/delta_facts.h"
#include "resio/checked_write.h"

inline constexpr const char* kNotAnAnimation = "not a delta, FLI or FLC file";

// "COMMAND: FILE: cannot open: REASON" for the errno of a failed open.
void SayCannotOpen(const std::string& command, const std::string& file, int error);
// "COMMAND: FILE: cannot create: REASON" and "COMMAND: FILE: cannot write:
// REASON" for an output file and the errno of its failed creation or write.
void SayCannotCreate(const std::string& command, const std::string& file, int error);
void SayCannotWrite(const std::string& command, const std::string& file, int error);
// "COMMAND: FILE: not a delta, FLI or FLC file".
void SayNotAnAnimation(const std::string& command, const std::string& file);
// "COMMAND: FILE: offset N: TEXT".
void SayFileProblem(const std::string& command, const std::string& file, const FileProblem& problem);
// "COMMAND: FILE: REASON", for what no offset belongs to.
void SayFileFailure(const std::string& command, const std::string& file, const std::string& reason);

// A full disk on the terminal: no one is there to make room, so the write
// gives up at once and its failure's line says what happened.
class NoRoomOnTerminal final : public DiskFullPrompt {
 public:
  bool RetryAfterDiskFull() override { return false; }
};
