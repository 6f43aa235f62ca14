#include "convert/picture_names.h"

#include "exec/name_format.h"

namespace {

// The converter takes any length of format and name; a width or precision
// up to kMaxFormatWidth.
constexpr NameFormatLimits kPictureNameLimits{kNoNameLimit, kMaxFormatWidth, kNoNameLimit};

}  // namespace

bool IsValidNameFormat(const std::string& format) { return NameFormatConversion(format, kPictureNameLimits) != 0; }

bool BuildPictureName(const std::string& prefix, const std::string& format, int index, std::string& name) {
  return ExpandNameFormat(prefix, format, index, kPictureNameLimits, name);
}

std::string InvalidNameFormatMessage(const std::string& format) {
  return "Invalid name format \"" + format + "\"\nIt must hold exactly one number conversion, such as %03d";
}

int ReadDecimal(const std::string& text) { return ReadDecimalField(text); }
