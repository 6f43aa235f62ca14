// The deconverter's command-line options: the table of the five options
// that fill dialog 100, and the matching of arguments against it.
#pragma once

#include <array>
#include <string>
#include <string_view>

class Host;

inline constexpr const char* kUnknownArgumentText = "Unknown argument";

// One command-line option: its name, its value text and whether it was set.
struct DeconvOption {
  const char* name;
  std::string value;
  bool set;
};

// The five options in table order. Index constants name the fields they
// fill in the dialog.
enum DeconvOptionIndex { kOptionDelta, kOptionPicture, kOptionFormat, kOptionFrom, kOptionTo };
using DeconvOptions = std::array<DeconvOption, 5>;

// The table as the program starts: FORMAT "%03d.PIC", FROM "0" and TO
// "1000000" set, DELTA and PICTURE unset.
DeconvOptions DefaultDeconvOptions();

// Matches one argument against the options in table order: the option's
// name, in any case, followed by "=". The first match takes the text after
// "=" (possibly empty) as its value, sets its flag and gives 1; no match
// gives 0.
int MatchDeconvOption(DeconvOptions& options, std::string_view argument);

// Fills the options from the arguments after the program's name. At the
// first argument that matches no option it shows "Unknown argument" (error
// icon) through `boxes`, the program's host without an owner window, and
// gives false.
bool ReadDeconvArguments(DeconvOptions& options, int argc, char** argv, Host& boxes);
