// The report box for internal faults: names the source module and line that
// was set just before, e.g. "exec/NTALLOC (152): Memory free failed".
#pragma once

#include <memory>
#include <string>

#include "exec/host.h"

// Stores the report place used by the next ShowReport: the module name (cut
// to 127 characters) and the line. Starts as ("", 0).
void SetReportPlace(const char* module, int line);

// Sets the report place to the calling line under the given module name.
#define SET_REPORT_PLACE(module) SetReportPlace((module), __LINE__)

struct ReportPlace {
  std::string module;
  int line = 0;
};
ReportPlace CurrentReportPlace();

// Shows one report and returns 0 once it has been closed. The message is the
// printf-style format applied to the arguments, cut to 99 characters; the
// text "%s (%d): %s" (module, line, message) is cut to 179 characters. The
// caption is the class name of the window with the keyboard focus (cut to
// 29 characters), or "Vork 3D" when no window has it; the box has an
// information icon and OK and is owned by that window (or by none, through
// the provider's ownerless host; with no provider installed no box shows).
int ShowReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The caption used when no window has the keyboard focus.
inline constexpr const char* kReportProductCaption = "Vork 3D";

// The window with the keyboard focus, as the user-interface side sees it.
struct FocusWindowInfo {
  std::string className;       // the window's class name
  std::unique_ptr<Host> host;  // shows boxes owned by that window
};

// Installed by the user-interface side (InstallQtServices in exec_qt; tests
// install their own). With none installed, no window has the focus.
class FocusWindowProvider {
 public:
  virtual ~FocusWindowProvider() = default;
  // The focus window, or nothing (null host) when no window has the focus.
  virtual FocusWindowInfo FocusWindow() = 0;
  // Shows the boxes that no window owns: a report while no window has the
  // focus.
  virtual Host& OwnerlessHost() = 0;
};
// The provider is not owned; null removes it.
void SetFocusWindowProvider(FocusWindowProvider* provider);
