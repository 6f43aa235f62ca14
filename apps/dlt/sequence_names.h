// How dlt pack's operands name a picture sequence, besides PREFIX with
// --format: one pattern with a printf-style number ("shots/frame_%04d.png"),
// or the pictures themselves, as a shell's glob gives them
// ("shots/frame_*.png"). Both come down to the prefix and name format the
// conversion run takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct NumberedRun {
  std::string prefix;              // the names' text before the number, as it stands
  std::string format;              // the number's conversion and the text after it
  std::optional<long long> first;  // the first number, when the names fix it
  std::optional<long long> last;   // the last number, when the names fix it
};

// Splits a pattern holding exactly one integer conversion ("%d", "%04d")
// into prefix and name format; "%%" before the conversion stands for "%".
// False for a pattern without a conversion or with more than one.
bool SplitNamePattern(const std::string& pattern, NumberedRun& run);

// The first of the numbers 0 to 4 whose picture is there (a regular file),
// as the readers of numbered sequences look for the start; none when none
// is.
std::optional<long long> FindFirstNumber(const NumberedRun& run);

// The numbered run that a list of picture names makes, in name order
// (numbers compared as numbers). Every name needs the same text around its
// number (the last digits of the name), and the numbers must follow one
// after the other, all of one width or none with a leading zero. False with
// a one-line reason naming the pictures otherwise.
bool RunFromNames(const std::vector<std::string>& names, NumberedRun& run, std::string& error);

// "a" before "b" as a person orders names: runs of digits by their value.
bool NameOrderLess(const std::string& a, const std::string& b);
