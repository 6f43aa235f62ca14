/*
 * Splits a chosen file name into prefix, number and tail, turns the number and tail into a name
 * format, and builds names back from such a format. The run search probes the disk with names
 * built the same way, so the range it reports matches the names a conversion asks for. The folder
 * search lists the picture files, sorts them and hands each to the single-name search until one
 * yields a run.
 */
#include "convert/picture_names.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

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

namespace {

// A name that cannot be built, or a file system error, counts as no picture and so ends the run
// there.
bool PictureExists(const NumberedRun& run, int index) {
  std::string name;
  if (!BuildPictureName(run.prefix, run.format, index, name)) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(name, error);
}

}  // namespace

// The chosen picture itself is not looked for on disk: its number starts the range even when the
// file is absent.
std::optional<NumberedRun> FindNumberedRun(const std::string& chosen) {
  NumberedRun run;
  run.prefix = StripPictureNumber(chosen);
  if (run.prefix == chosen) return std::nullopt;
  std::size_t end = run.prefix.size();
  while (end < chosen.size() && chosen[end] >= '0' && chosen[end] <= '9') ++end;
  const std::string digits = chosen.substr(run.prefix.size(), end - run.prefix.size());
  // Numbers beyond the fields' eight digits name no picture a run can reach.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  // At most eight digits fit an int, and leading zeros still read as decimal: "0012" gives 12 and
  // the width 4.
  const int number = std::stoi(digits);
  run.format = "%0" + std::to_string(digits.size()) + "d";
  for (std::size_t i = end; i < chosen.size(); ++i) {
    run.format += chosen[i];
    // A percent sign in the tail is doubled, so it expands to itself and the number stays the only
    // conversion.
    if (chosen[i] == '%') run.format += '%';
  }
  // A number written with more digits than the width (walk1000 after
  // walk999 under %03d) still belongs to the run.
  run.first = run.last = number;
  while (run.first > 0 && PictureExists(run, run.first - 1)) --run.first;
  while (run.last < 99999999 && PictureExists(run, run.last + 1)) ++run.last;
  return run;
}

bool HasPictureExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "shots.bmp/walk".
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kKinds[] = {"bmp", "dib", "rle", "pic", "iff", "ilbm", "lbm", "pcx", "tga", "png"};
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* kind) { return extension == kind; });
}

std::optional<NumberedRun> FindFirstNumberedRun(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (const std::filesystem::directory_entry& entry : entries) {
    // An entry whose kind cannot be read is skipped without ending the search.
    std::error_code kindError;
    if (!entry.is_regular_file(kindError)) continue;
    const std::string name = entry.path().filename().string();
    if (HasPictureExtension(name)) names.push_back(name);
  }
  // Directory order is unspecified; sorting fixes which run comes first, by character, so
  // "walk10.bmp" precedes "walk9.bmp".
  std::sort(names.begin(), names.end());
  const std::filesystem::path base(folder);
  for (const std::string& name : names) {
    if (std::optional<NumberedRun> run = FindNumberedRun((base / name).string())) return run;
  }
  return std::nullopt;
}
