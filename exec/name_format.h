// Numbered file names: a prefix followed by a name format (such as
// "%03d.PIC") expanded with a frame number, and the reading of the decimal
// fields that give the numbers. The converter's picture names and the
// deconverter's output names are built here, each with its own limits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a caller allows: the longest name format, the widest width or
// precision a conversion may ask for, and the longest name built (prefix
// included). A limit of kNoNameLimit allows any length.
inline constexpr std::size_t kNoNameLimit = static_cast<std::size_t>(-1);
struct NameFormatLimits {
  std::size_t formatLength = kNoNameLimit;
  std::size_t fieldWidth = kNoNameLimit;
  std::size_t nameLength = kNoNameLimit;
};

// The conversion character of a name format that may be expanded with one
// int: the format holds exactly one integer conversion (d, i, o, u, x or X,
// with flags, a width and a precision allowed, but no '*' and no length
// modifier), besides it only plain text and "%%", no NUL, and keeps to the
// limits. Anything else would read arguments that are not there: 0.
char NameFormatConversion(std::string_view format, const NameFormatLimits& limits);

// Builds prefix + format(number) into `name`. Gives false, with `name`
// emptied, when the format may not be expanded or the name would be longer
// than limits.nameLength.
bool ExpandNameFormat(const std::string& prefix, const std::string& format, int number, const NameFormatLimits& limits,
                      std::string& name);

// Reads a decimal number as the fields and options are read: leading blanks,
// one optional sign, digits up to the first other character; no digits give
// 0. Values beyond the range of int are held at its ends.
int ReadDecimalField(std::string_view text);

// Cuts the frame number off a chosen picture name: "/anim/walk007.PIC"
// gives "/anim/walk". The scan runs from the end towards the start and stops
// at a '/'; it remembers the leftmost digit it passes and stops at the first
// character before a full stop that is neither a digit nor the full stop.
// The text is cut at the remembered digit unless it is the first character;
// otherwise it comes back unchanged.
std::string StripPictureNumber(const std::string& text);
