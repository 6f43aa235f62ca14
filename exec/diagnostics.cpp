/*
 * Builds a fault report from a stored place and a printf-style message, then shows it in a message
 * box. The place is set beforehand and stays until it is set again, so a later report without a
 * new place repeats the old one.
 */
#include "exec/diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace {

ReportPlace reportPlace;
FocusWindowProvider* focusProvider = nullptr;

constexpr std::size_t kModuleLength = 127;
constexpr std::size_t kMessageLength = 99;
constexpr std::size_t kTextLength = 179;
constexpr std::size_t kClassNameLength = 29;

// Cuts to at most `length` bytes without leaving half a UTF-8 character at
// the end; plain ASCII text is cut at exactly `length` characters.
std::string Cut(std::string text, std::size_t length) {
  if (text.size() <= length) return text;
  std::size_t end = length;
  // Ends up one past the last character's first byte. With length 99 and a two-byte character at
  // 98, one byte fits of two needed, so the cut moves to 98.
  std::size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (end - (lead - 1) < need) end = lead - 1;
  }
  text.resize(end);
  return text;
}

}  // namespace

void SetReportPlace(const char* module, int line) {
  reportPlace.module = Cut(module ? module : "", kModuleLength);
  reportPlace.line = line;
}

ReportPlace CurrentReportPlace() { return reportPlace; }

void SetFocusWindowProvider(FocusWindowProvider* provider) { focusProvider = provider; }

int ShowReport(const char* format, ...) {
  FocusWindowInfo focus;
  if (focusProvider) focus = focusProvider->FocusWindow();

  std::string message;
  if (format) {
    va_list args;
    va_start(args, format);
    // Measuring uses up its argument list, so it runs on a copy and args stays fresh for the real
    // formatting.
    va_list measure;
    va_copy(measure, args);
    int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (size > 0) {
      message.resize(static_cast<std::size_t>(size) + 1);
      std::vsnprintf(message.data(), message.size(), format, args);
      message.resize(static_cast<std::size_t>(size));
    }
    va_end(args);
  }
  message = Cut(message, kMessageLength);

  std::string text = reportPlace.module + " (" + std::to_string(reportPlace.line) + "): " + message;
  MessageRequest request;
  // A 127-byte module name and a three-digit line take 135 bytes, leaving 44 for the message.
  request.text = Cut(text, kTextLength);
  request.caption = focus.host ? Cut(focus.className, kClassNameLength) : kReportProductCaption;
  request.icon = MessageIcon::Information;
  request.buttons = MessageButtons::Ok;
  // The focus variable owns its host, so this pointer holds until the function returns.
  Host* owner = focus.host ? focus.host.get() : focusProvider ? &focusProvider->OwnerlessHost() : nullptr;
  ShowMessageBox(owner, request);
  return 0;
}
