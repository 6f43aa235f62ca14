// dlt: packs a numbered picture sequence into a delta, FLI or FLC file, unpacks
// delta, FLI and FLC files into BMP pictures, and inspects and verifies
// them, without a window. It hosts the very same conversion and
// deconversion runs and decoders as the desktop programs, on the terminal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/dlt/command_line.h"
#include "apps/dlt/dlt_commands.h"
#include "exec/terminal_answers.h"

namespace {

constexpr const char* kUsage =
    "usage: dlt COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  pack       convert a picture sequence into a delta, FLI or FLC file\n"
    "  unpack     split a delta, FLI or FLC file into numbered BMP or PNG pictures\n"
    "  info       show what a delta, FLI or FLC file holds\n"
    "  verify     check a delta, FLI or FLC file completely\n"
    "  export     write a delta, FLI or FLC file as an animated GIF\n"
    "  thumbnail  write the first frame of a delta, FLI or FLC file as a small PNG\n"
    "\n"
    "'dlt help COMMAND' or 'dlt COMMAND --help' describes a command;\n"
    "'dlt --version' prints the version.\n"
    "Exit status: 0 success, 1 the run failed, 2 usage error.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

constexpr Command kCommands[] = {
    {"pack", PackCommand},     {"unpack", UnpackCommand}, {"info", InfoCommand},
    {"verify", VerifyCommand}, {"export", ExportCommand}, {"thumbnail", ThumbnailCommand},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string name = argv[1];
  if (name == "--version") {
    std::printf("%s\n", VersionLine("dlt").c_str());
    return kExitSuccess;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  if (name == "help" && !args.empty()) {
    // "dlt help COMMAND" is "dlt COMMAND --help".
    name = args[0];
    args = {"--help"};
  } else if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  for (const Command& command : kCommands)
    if (name == command.name) return command.run(args);
  std::fprintf(stderr, "dlt: unknown command '%s'\n%s", name.c_str(), kUsage);
  return kExitUsage;
}
