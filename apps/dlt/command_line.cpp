/*
 * Turns the words after a command name into flags, option values and operands as its CommandSpec
 * allows, and reads single values from text. ParseCommand settles syntax and the operand count but
 * not what a value means; the strings it stores are for parsers such as ParseInteger, which leave
 * their output untouched when they give false. UsageError and PrintCommandHelp print from the same
 * CommandSpec.
 */
#include "apps/dlt/command_line.h"

#include <algorithm>
#include <cstdio>

namespace {

const OptionSpec* FindOption(const CommandSpec& command, const std::string& name) {
  for (const OptionSpec& option : command.options)
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

bool ParseCommand(const CommandSpec& command, const std::vector<std::string>& args, ParsedCommand& parsed,
                  std::string& error) {
  parsed = ParsedCommand{};
  // A first pass looks for help, so it works even beside faulty arguments. It stops at "--", after
  // which "-h" is an operand, and it also catches "--help" standing where an option's value would.
  for (const std::string& arg : args)
    if (arg == "--")
      break;
    else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return true;
    }

  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is an operand too. Operands may stand before, between or after the options.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    std::string name;
    std::string value;
    bool hasInlineValue = false;
    const OptionSpec* option = nullptr;
    if (arg.compare(0, 2, "--") != 0) {
      for (const OptionSpec& candidate : command.options)
        if (candidate.shortName && candidate.shortName == arg[1]) option = &candidate;
      // Flags cannot be run together: "-ab" is unknown when `a` is a flag, while "-s128" gives
      // "128" when `s` takes a value.
      if (!option || (!option->takesValue && arg.size() > 2)) {
        error = "unknown option '" + arg + "'";
        return false;
      }
      name = option->name;
      if (arg.size() > 2) {
        value = arg.substr(2);
        hasInlineValue = true;
      }
    } else {
      name = arg.substr(2);
      // The first '=' splits, so "--a=b=c" has the value "b=c". "--a=" has an empty value that
      // still counts as inline, so the next argument is not used up.
      if (std::size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        hasInlineValue = true;
      }
      option = FindOption(command, name);
    }
    if (!option) {
      error = "unknown option '--" + name + "'";
      return false;
    }
    if (!option->takesValue) {
      if (hasInlineValue) {
        error = "option '--" + name + "' takes no value";
        return false;
      }
      parsed.flags.insert(name);
      continue;
    }
    if (!hasInlineValue) {
      if (i + 1 >= args.size()) {
        error = "option '--" + name + "' needs a value";
        return false;
      }
      // Taken as it stands, so a negative number or even "--" can be the value here.
      value = args[++i];
    }
    // An option given twice keeps its last value.
    parsed.values[name] = value;
  }

  // With two names and `firstRepeats`, five operands pass and one does not. They stay one flat
  // list; the caller works out which of them belong to the first name.
  const bool extraTaken = command.firstRepeats && parsed.operands.size() > command.operands.size();
  if (parsed.operands.size() != command.operands.size() && !extraTaken) {
    std::string names;
    for (const std::string& operand : command.operands) names += (names.empty() ? "" : " ") + operand;
    error = parsed.operands.size() < command.operands.size() ? "missing operand (expected " + names + ")"
                                                             : "too many operands (expected " + names + ")";
    return false;
  }
  return true;
}

int UsageError(const CommandSpec& command, const std::string& reason) {
  std::fprintf(stderr, "dlt %s: %s\nusage: dlt %s\nTry 'dlt %s --help' for more information.\n", command.name.c_str(),
               reason.c_str(), command.synopsis.c_str(), command.name.c_str());
  return kExitUsage;
}

int PrintCommandHelp(const CommandSpec& command) {
  std::printf("usage: dlt %s\n\n%s\nOptions:\n", command.synopsis.c_str(), command.description.c_str());
  std::vector<OptionSpec> options = command.options;
  // Added to a copy, since ParseCommand handles help by itself and a CommandSpec need not list it.
  options.push_back({"help", false, 'h', "", "print this help and exit"});
  // The names in one column, the help after them.
  std::vector<std::string> names;
  std::size_t width = 0;
  for (const OptionSpec& option : options) {
    // Four spaces stand in for "-x, ", which keeps the long names aligned.
    std::string name = option.shortName ? std::string("-") + option.shortName + ", " : "    ";
    name += "--" + option.name;
    if (option.takesValue) name += " " + (option.value.empty() ? std::string("VALUE") : option.value);
    width = std::max(width, name.size());
    names.push_back(std::move(name));
  }
  for (std::size_t i = 0; i < options.size(); ++i)
    std::printf("  %-*s  %s\n", static_cast<int>(width), names[i].c_str(), options[i].help.c_str());
  std::fflush(stdout);
  return kExitSuccess;
}

// `end` must be given in lower case, because the folding is done on `name` alone, and just for A
// to Z.
bool EndsWithNoCase(const std::string& name, const std::string& end) {
  if (name.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = name[name.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

bool ParseInteger(const std::string& text, long long minimum, long long maximum, long long& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Checked after each digit, so the next multiplication starts from at most 10^12 and cannot
    // overflow.
    if (magnitude > 1000000000000LL) return false;  // far beyond every range asked for
  }
  long long result = negative ? -magnitude : magnitude;
  if (result < minimum || result > maximum) return false;
  value = result;
  return true;
}

bool ParseFrameRate(const std::string& text, double& framesPerSecond) {
  double whole = 0, scale = 1;
  bool digits = false, point = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // A second point gets past the test above and fails here as a non-digit.
    if (c < '0' || c > '9' || whole > 1e6) return false;
    digits = true;
    if (point) {
      scale /= 10;
      // "29.97" goes through 29, 29.9 and 29.97 as `scale` falls to 0.1 and 0.01.
      whole += (c - '0') * scale;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  // "." has no digit and fails; "25." and ".5" pass.
  if (!digits || whole < 0.01 || whole > 1000) return false;
  framesPerSecond = whole;
  return true;
}

const OptionSpec kDitherOption = {"dither", true, 'D', "HOW", "true colour: nearest (none, default) or dithered (fs)"};

bool ParseDithering(const std::string& text, Dithering& dithering) {
  if (text == "none")
    dithering = Dithering::None;
  else if (text == "fs")
    dithering = Dithering::FloydSteinberg;
  else
    return false;
  return true;
}
