/*
 * Fills the table behind the dialog's fields, starting from the defaults and letting each
 * NAME=value argument overwrite its row, so that a repeated option keeps its last value.
 */
#include "deconvert/deconverter_options.h"

#include "deconvert/deconversion.h"
#include "exec/host.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithOptionName(std::string_view argument, std::string_view name) {
  // An argument no longer than the name has no room for "=", and turning it away here keeps every
  // index below in range.
  if (argument.size() <= name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (LowerAscii(argument[i]) != LowerAscii(name[i])) return false;
  }
  return argument[name.size()] == '=';
}

}  // namespace

DeconvOptions DefaultDeconvOptions() {
  return DeconvOptions{{
      {"DELTA", "", false},
      {"PICTURE", "", false},
      {"FORMAT", kDefaultNameFormat, true},
      {"FROM", "0", true},
      {"TO", "1000000", true},
  }};
}

int MatchDeconvOption(DeconvOptions& options, std::string_view argument) {
  for (DeconvOption& option : options) {
    std::string_view name = option.name;
    if (!StartsWithOptionName(argument, name)) continue;
    // For "to=50" the value starts at index 3 and is "50"; "TO=" stores an empty text and still
    // counts as set.
    option.value = std::string(argument.substr(name.size() + 1));
    option.set = true;
    return 1;
  }
  return 0;
}

bool ReadDeconvArguments(DeconvOptions& options, int argc, char** argv, Host& boxes) {
  for (int i = 1; i < argc; ++i) {
    if (!MatchDeconvOption(options, argv[i])) {
      boxes.ShowMessage({kUnknownArgumentText, kDeconverterTitle, MessageIcon::Error, MessageButtons::Ok});
      return false;
    }
  }
  return true;
}
