// Picture names of a numbered sequence: the picture prefix followed by the
// name format expanded with the frame number. The conversion run and the
// deletion after a hand-over build names the same way, through these: the
// numbered names of exec/name_format.h with the converter's limits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Whether a name format may be expanded: it must hold exactly one integer
// conversion (d, i, o, u, x or X, with flags, a width and a precision
// allowed, each at most kMaxFormatWidth) and besides it only plain text and
// "%%". Anything else (a string, a second number, "*", a length modifier)
// would read arguments that are not there, so it is refused.
bool IsValidNameFormat(const std::string& format);

// The widest width or precision a name format may ask for.
inline constexpr std::size_t kMaxFormatWidth = 255;

// Builds prefix + format(index) into `name`. Gives false, with `name`
// emptied, when the format is not valid.
bool BuildPictureName(const std::string& prefix, const std::string& format, int index, std::string& name);

// The message shown when a name format is refused.
std::string InvalidNameFormatMessage(const std::string& format);

// Reads a decimal integer the way the fields and options are read: leading
// blanks, an optional sign, digits; no digits give 0. Values beyond the
// range of int are held at its ends.
int ReadDecimal(const std::string& text);

// The numbered run a chosen picture belongs to: the prefix (the name with
// its frame number cut off, as StripPictureNumber cuts it), the name format
// that gives the chosen name back ("%03d.PIC" for "walk007.PIC": the
// number's width and what follows it), and the first and last number of
// the unbroken run of pictures around the chosen one that exist under that
// format (a run is followed up or down as long as the next number's picture
// exists).
struct NumberedRun {
  std::string prefix;
  std::string format;
  int first = 0;
  int last = 0;
};

// The run of `chosen`; none when its name holds no frame number to cut.
std::optional<NumberedRun> FindNumberedRun(const std::string& chosen);

// Whether a file name ends in the extension of a picture kind the converter
// reads (BMP, DIB, RLE, PIC, IFF, ILBM, LBM, PCX, TGA, PNG, in any case).
bool HasPictureExtension(const std::string& name);

// The first numbered run of pictures in a folder: the run (as
// FindNumberedRun finds it) of the first picture in name order whose name
// holds a frame number; none when the folder holds no such picture.
std::optional<NumberedRun> FindFirstNumberedRun(const std::string& folder);
