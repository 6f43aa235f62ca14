#include "convert/picture_names.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Reads the digits at `pos` into `value`, refusing a number above
// kMaxFormatWidth.
bool ReadFormatNumber(const std::string& format, std::size_t& pos) {
  int value = 0;
  while (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos]))) {
    value = value * 10 + (format[pos] - '0');
    if (value > kMaxFormatWidth) return false;
    ++pos;
  }
  return true;
}

}  // namespace

bool IsValidNameFormat(const std::string& format) {
  int conversions = 0;
  for (std::size_t pos = 0; pos < format.size(); ++pos) {
    if (format[pos] == '\0') return false;
    if (format[pos] != '%') continue;
    ++pos;
    if (pos < format.size() && format[pos] == '%') continue;
    while (pos < format.size() && std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) ++pos;
    if (!ReadFormatNumber(format, pos)) return false;
    if (pos < format.size() && format[pos] == '.') {
      ++pos;
      if (!ReadFormatNumber(format, pos)) return false;
    }
    if (pos >= format.size() || std::string_view("diouxX").find(format[pos]) == std::string_view::npos) {
      return false;
    }
    ++conversions;
  }
  return conversions == 1;
}

bool BuildPictureName(const std::string& prefix, const std::string& format, int index, std::string& name) {
  name.clear();
  if (!IsValidNameFormat(format)) return false;
    // The format has been checked to take exactly one int, so handing it to
    // snprintf is safe; the first call measures, the second fills.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int length = std::snprintf(nullptr, 0, format.c_str(), index);
  if (length < 0) return false;
  std::vector<char> expanded(static_cast<std::size_t>(length) + 1);
  std::snprintf(expanded.data(), expanded.size(), format.c_str(), index);
#pragma GCC diagnostic pop
  name = prefix;
  name.append(expanded.data(), static_cast<std::size_t>(length));
  return true;
}

std::string InvalidNameFormatMessage(const std::string& format) {
  return "Invalid name format \"" + format + "\"\nIt must hold exactly one number conversion, such as %03d";
}

int ReadDecimal(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r' ||
                               text[pos] == '\v' || text[pos] == '\f')) {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  long long value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}
