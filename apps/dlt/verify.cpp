// dlt verify: reads a delta file or an FLI/FLC file completely and checks it
// as a player relies on it. Exit 0 when sound; otherwise 1 and one line
// naming the first problem and its file offset.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/command_line.h"
#include "apps/dlt/delta_facts.h"
#include "apps/dlt/dlt_commands.h"
#include "apps/dlt/file_messages.h"
#include "apps/dlt/fli_facts.h"
#include "apps/dlt/terminal_host.h"
#include "exec/fs_services.h"
#include "resio/checked_write.h"

namespace {

// Backs the verify command, which picks one of two inspectors by the file's first four bytes and
// passes it the open file. Either inspector reports through a facts struct, and the problem
// recorded there, not a return value, decides the message and the exit status.
const CommandSpec kVerifySpec = {
    "verify",
    "verify FILE",
    "Reads FILE completely and checks it as a player relies on it.\n"
    "\n"
    "A delta file: the form, the order of its chunks, every delta record inside\n"
    "the picture, in increasing order and not overlapping, the terminators, and\n"
    "that the closing delta turns the last frame back into the key frame.\n"
    "An FLI or FLC file: every frame decoded with the player's decoder, every\n"
    "chunk inside its frame and the picture, and the ring frame giving back the\n"
    "first frame.\n"
    "\n"
    "Exit status 0 when the file is sound; otherwise 1, with one line naming the\n"
    "first problem and its file offset.\n",
    {},
    {"FILE"},
};

constexpr const char* kCommand = "dlt verify";

}  // namespace

int VerifyCommand(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  std::string error;
  if (!ParseCommand(kVerifySpec, args, parsed, error)) return UsageError(kVerifySpec, error);
  if (parsed.help) return PrintCommandHelp(kVerifySpec);
  const std::string& name = parsed.operands[0];

  FilePtr file(OpenRegularFile(name, "rb"));
  if (!file) {
    // errno is passed on straight after the failed open, before another library call can change
    // it.
    SayCannotOpen(kCommand, name, errno);
    return kExitFailure;
  }
  char magic[4] = {};
  // A file shorter than four bytes fails the length test, so memcmp is skipped and the file goes
  // down the FLI branch.
  const bool delta = std::fread(magic, 1, 4, file.get()) == 4 && std::memcmp(magic, "FORM", 4) == 0;
  // The probe has moved the position by up to four bytes; rewinding lets the inspector start at
  // offset 0 and clears the end-of-file mark a short read leaves.
  std::rewind(file.get());

  // Declared outside the branches because each facts struct ends with its own block.
  FileProblem problem;
  if (delta) {
    DeltaFacts facts;
    InspectDeltaFile(file.get(), facts);
    problem = facts.problem;
  } else {
    TerminalHost terminal("dlt verify", true);
    FliFacts facts;
    InspectFliFile(file.get(), terminal, facts, true);
    // Tested before the problem is looked at, so a file that is no animation gets its own message
    // instead of an offset line.
    if (facts.notAnimation) {
      SayNotAnAnimation(kCommand, name);
      return kExitFailure;
    }
    problem = facts.problem;
  }
  if (problem.found) {
    SayFileProblem(kCommand, name, problem);
    return kExitFailure;
  }
  std::printf("%s: sound\n", name.c_str());
  return kExitSuccess;
}
