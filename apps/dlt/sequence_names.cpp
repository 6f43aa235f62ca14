/*
 * Brings both ways of naming a picture sequence down to one NumberedRun: SplitNamePattern cuts a
 * printf-style pattern at its integer conversion, and RunFromNames derives prefix, format and
 * number range from a list of names. A pattern leaves first and last unset, and FindFirstNumber
 * can then look on disk for the start. RunFromNames sorts with NameOrderLess before its checks,
 * because its test for consecutive numbers compares neighbours. In the result the prefix is plain
 * text, while the format keeps printf rules, with "%%" for a percent sign.
 */
#include "apps/dlt/sequence_names.h"

#include <sys/stat.h>

#include <algorithm>

#include "exec/name_format.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the one integer conversion of a valid pattern starts.
std::size_t ConversionStart(const std::string& pattern) {
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    if (pattern[pos] != '%') continue;
    // A "%%" is passed as a pair: in "a%%%d" the scan steps over indexes 1 and 2 and returns 3.
    if (pos + 1 < pattern.size() && pattern[pos + 1] == '%') {
      ++pos;
      continue;
    }
    return pos;
  }
  return std::string::npos;
}

// A name cut around its number: the last run of digits after the last '/'.
struct NumberedName {
  std::string before;
  std::string digits;
  std::string after;
};
// "shots/f12_v3.png" is cut into "shots/f12_v", "3" and ".png". Digits in a folder name do not
// count, but those in an extension do: "f001.jp2" is cut at the 2.
bool CutAtNumber(const std::string& name, NumberedName& cut) {
  const std::size_t base = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
  std::size_t end = name.size();
  while (end > base && !IsDigit(name[end - 1])) --end;
  if (end == base) return false;
  std::size_t start = end;
  while (start > base && IsDigit(name[start - 1])) --start;
  cut = {name.substr(0, start), name.substr(start, end - start), name.substr(end)};
  return true;
}

// The text after the number ends up inside a printf-style format, where a lone '%' would start a
// conversion.
std::string EscapePercent(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

}  // namespace

bool SplitNamePattern(const std::string& pattern, NumberedRun& run) {
  // This check comes first so that ConversionStart finds a conversion; substr would throw on npos.
  // On false, run keeps its old contents.
  if (!NameFormatConversion(pattern, NameFormatLimits{})) return false;
  const std::size_t start = ConversionStart(pattern);
  run = NumberedRun{};
  // Before start, each '%' opens a "%%" pair, so one sign is kept and the other skipped:
  // "100%%_%03d.png" gives the prefix "100%_" and the format "%03d.png".
  for (std::size_t pos = 0; pos < start; ++pos) {
    run.prefix += pattern[pos];
    if (pattern[pos] == '%') ++pos;  // "%%"
  }
  run.format = pattern.substr(start);
  return true;
}

std::optional<long long> FindFirstNumber(const NumberedRun& run) {
  for (int number = 0; number <= 4; ++number) {
    std::string name;
    struct stat info;
    if (ExpandNameFormat(run.prefix, run.format, number, NameFormatLimits{}, name) && stat(name.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode))
      return number;
  }
  return std::nullopt;
}

bool NameOrderLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t iEnd = i, jEnd = j;
      while (iEnd < a.size() && IsDigit(a[iEnd])) ++iEnd;
      while (jEnd < b.size() && IsDigit(b[jEnd])) ++jEnd;
      // Compare the values without leading zeros: the longer one is larger,
      // then digit by digit; equal values order by their width.
      std::size_t iFirst = i, jFirst = j;
      while (iFirst + 1 < iEnd && a[iFirst] == '0') ++iFirst;
      while (jFirst + 1 < jEnd && b[jFirst] == '0') ++jFirst;
      // Comparing lengths avoids converting to an integer, so digit runs of any length work:
      // "0010" and "9" leave 2 and 1 digits, and 9 comes first.
      if (iEnd - iFirst != jEnd - jFirst) return iEnd - iFirst < jEnd - jFirst;
      const int order = a.compare(iFirst, iEnd - iFirst, b, jFirst, jEnd - jFirst);
      if (order != 0) return order < 0;
      // Equal values of different width still need a fixed order: "f7" comes before "f07".
      if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j;
      i = iEnd;
      j = jEnd;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

bool RunFromNames(const std::vector<std::string>& names, NumberedRun& run, std::string& error) {
  if (names.empty()) {
    error = "no pictures given";
    return false;
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end(), NameOrderLess);
  std::vector<NumberedName> cuts(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (!CutAtNumber(sorted[i], cuts[i])) {
      error = sorted[i] + " holds no picture number";
      return false;
    }
  // Numbers this long would not fit the run's indexes.
  constexpr std::size_t kLongestNumber = 9;
  bool leadingZero = false, oneWidth = true;
  long long previous = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const NumberedName& cut = cuts[i];
    // For all zeros the search gives npos, which min caps at the last digit: "000" has one
    // significant digit, "0012" two.
    const std::size_t significant =
        cut.digits.size() - std::min(cut.digits.find_first_not_of('0'), cut.digits.size() - 1);
    if (significant > kLongestNumber) {
      error = sorted[i] + ": the picture number is too large";
      return false;
    }
    const long long number = std::stoll(cut.digits);
    if (cut.before != cuts[0].before || cut.after != cuts[0].after) {
      error = "the pictures are not one numbered sequence: " + sorted[0] + " and " + sorted[i] +
              " differ besides their numbers";
      return false;
    }
    // A repeated number fails here too, such as "f1" next to "f01".
    if (i > 0 && number != previous + 1) {
      error = "the pictures are not one numbered sequence: " + sorted[i - 1] + " is followed by " + sorted[i];
      return false;
    }
    leadingZero = leadingZero || (cut.digits.size() > 1 && cut.digits[0] == '0');
    oneWidth = oneWidth && cut.digits.size() == cuts[0].digits.size();
    previous = number;
  }
  // "f08, f09, f10" passes with one width and "f8, f9, f10" without leading zeros, but no single
  // format writes "f09, f10, f011".
  if (leadingZero && !oneWidth) {
    error = "the pictures are not one numbered sequence: " + sorted.front() + " and " + sorted.back() +
            " write their numbers in different widths";
    return false;
  }
  run = NumberedRun{};
  run.prefix = cuts[0].before;
  run.format = (oneWidth && cuts[0].digits.size() > 1 ? "%0" + std::to_string(cuts[0].digits.size()) + "d" : "%d") +
               EscapePercent(cuts[0].after);
  run.first = std::stoll(cuts.front().digits);
  run.last = previous;
  return true;
}
