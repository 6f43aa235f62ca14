// Argument parsing for the dlt commands: long options with or without a
// value ("--type word" or "--type=word"), one-letter forms where a command
// gives them ("-s 128", "-s128"), "--" to end the options, and a
// fixed number of operands. Usage errors give exit status 2.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/palette_maker.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct OptionSpec {
  std::string name;         // without the leading "--"
  bool takesValue = false;  // "--name VALUE" rather than a flag
  char shortName = 0;       // "-s VALUE" or "-sVALUE" as well, when not 0
  std::string value;        // the value's name in the help ("N", "FMT")
  std::string help;         // what the option does, in one line of the help
};

struct CommandSpec {
  std::string name;                   // "pack", "unpack", ...
  std::string synopsis;               // the usage line after "dlt ", within 80 columns
  std::string description;            // what --help prints after the usage line
                                      // and before the list of options
  std::vector<OptionSpec> options;    // --help is always accepted
  std::vector<std::string> operands;  // names of the required operands
  // The first operand may be given more than once (a list of pictures, as a
  // shell's glob gives them): more operands than named are taken.
  bool firstRepeats = false;
};

struct ParsedCommand {
  bool help = false;
  std::map<std::string, std::string> values;  // options with a value
  std::set<std::string> flags;                // options without one
  std::vector<std::string> operands;
};

// Parses the arguments after the command name. Gives false with a one-line
// reason in `error` for an unknown option, a missing value or the wrong
// number of operands. --help wins over every other argument.
bool ParseCommand(const CommandSpec& command, const std::vector<std::string>& args, ParsedCommand& parsed,
                  std::string& error);

// Prints "dlt COMMAND: reason" and the usage line to standard error and
// gives kExitUsage.
int UsageError(const CommandSpec& command, const std::string& reason);
// Prints the usage, the description and one line an option (--help
// included) to standard output and gives 0.
int PrintCommandHelp(const CommandSpec& command);

// Whether `name` ends in `end` (".png", ".gif"), letters in any case.
bool EndsWithNoCase(const std::string& name, const std::string& end);

// A whole decimal number in [minimum, maximum], with an optional sign; false
// for anything else (empty text, trailing characters, out of range).
bool ParseInteger(const std::string& text, long long minimum, long long maximum, long long& value);
// A frame rate: a number of frames a second with an optional decimal part
// ("25", "29.97"), from 0.01 to 1000.
bool ParseFrameRate(const std::string& text, double& framesPerSecond);

// --dither of the commands that give true-colour frames one palette (pack,
// export): its option line and its values.
extern const OptionSpec kDitherOption;
// "none" (nearest colours) or "fs" (Floyd-Steinberg); false for anything else.
bool ParseDithering(const std::string& text, Dithering& dithering);
