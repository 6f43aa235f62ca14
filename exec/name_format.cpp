#include "exec/name_format.h"

#include <cctype>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over the digits of a width or precision at `pos`; false when the
// number passes `limit`.
bool SkipWidthDigits(std::string_view format, std::size_t& pos, std::size_t limit) {
  std::size_t value = 0;
  while (pos < format.size() && IsDigit(format[pos])) {
    value = value * 10 + static_cast<std::size_t>(format[pos] - '0');
    if (value > limit) return false;
    ++pos;
  }
  return true;
}

}  // namespace

char NameFormatConversion(std::string_view format, const NameFormatLimits& limits) {
  if (format.size() > limits.formatLength) return 0;
  char conversion = 0;
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    if (format[pos] == '\0') return 0;
    if (format[pos] != '%') continue;
    ++pos;
    if (pos < format.size() && format[pos] == '%') continue;
    while (pos < format.size() && std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) ++pos;
    // A width or precision wider than any name could be would only make the
    // expansion slow before the name is refused.
    if (!SkipWidthDigits(format, pos, limits.fieldWidth)) return 0;
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      if (!SkipWidthDigits(format, pos, limits.fieldWidth)) return 0;
    }
    if (pos >= format.size() || std::string_view("diouxX").find(format[pos]) == std::string_view::npos) return 0;
    if (conversion) return 0;  // a second conversion would read a missing argument
    conversion = format[pos];
  }
  return conversion;
}

bool ExpandNameFormat(const std::string& prefix, const std::string& format, int number, const NameFormatLimits& limits,
                      std::string& name) {
  name.clear();
  const char conversion = NameFormatConversion(format, limits);
  if (!conversion) return false;
  // The format holds exactly one integer conversion (checked above), so it
  // reads exactly the one argument given here; the first call measures, the
  // second fills.
  const bool isSigned = conversion == 'd' || conversion == 'i';
  const unsigned asUnsigned = static_cast<unsigned>(number);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length = isSigned ? std::snprintf(nullptr, 0, format.c_str(), number)
                              : std::snprintf(nullptr, 0, format.c_str(), asUnsigned);
  if (length < 0) return false;
  if (limits.nameLength != kNoNameLimit && prefix.size() + static_cast<std::size_t>(length) > limits.nameLength)
    return false;
  std::vector<char> expanded(static_cast<std::size_t>(length) + 1);
  if (isSigned)
    std::snprintf(expanded.data(), expanded.size(), format.c_str(), number);
  else
    std::snprintf(expanded.data(), expanded.size(), format.c_str(), asUnsigned);
#pragma GCC diagnostic pop
  name = prefix;
  name.append(expanded.data(), static_cast<std::size_t>(length));
  return true;
}

int ReadDecimalField(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // Past 2^32 the value is held there: it is beyond int either way.
  std::int64_t value = 0;
  while (pos < text.size() && IsDigit(text[pos]))
    value = std::min<std::int64_t>(value * 10 + (text[pos++] - '0'), std::int64_t{1} << 32);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::string StripPictureNumber(const std::string& text) {
  std::size_t cut = std::string::npos;
  bool fullStopMet = false;
  // Starts on the terminating position, which counts as a plain character.
  for (std::size_t pos = text.size() + 1; pos-- > 0;) {
    const char c = pos < text.size() ? text[pos] : '\0';
    if (c == '/') break;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      cut = pos;
    } else {
      if (fullStopMet) break;
      if (c == '.') fullStopMet = true;
    }
  }
  if (cut == std::string::npos || cut == 0) return text;
  return text.substr(0, cut);
}
