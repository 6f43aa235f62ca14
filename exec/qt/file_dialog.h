// The Open File dialog: title, filters (description + patterns such as
// "*.BMP;*.DIB;*.RLE", matched without regard to case), the initial filter
// (from 1), the initial folder and the options the programs use.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

struct FileFilter {
  std::string description;  // shown as it is, e.g. "Delta files"
  std::string patterns;     // ';'-separated, e.g. "*.FLI;*.FLC"
};

struct OpenFileRequest {
  QWidget* owner = nullptr;
  std::string title;
  std::vector<FileFilter> filters;
  int initialFilter = 1;        // 1-based; out of range: the first
  std::string initialFolder;    // empty: the current folder
  bool fileMustExist = true;    // false: a new name may be typed
  bool refuseReadOnly = false;  // refuse a read-only file or one in a write-protected folder
  bool forOutput = false;       // names a file to write: the button says "Save"
};

struct OpenFileResult {
  std::string path;     // full path of the chosen file
  int filterIndex = 1;  // 1-based index of the filter chosen at the end
};

// The picture kinds the converter reads and the deconverter writes, for both
// dialogs' picture choosers.
std::vector<FileFilter> PictureFileFilters();

// Runs the dialog modally; nothing when cancelled. The read-only check box
// of the original dialog has no counterpart here, so "hidden" is the norm.
std::optional<OpenFileResult> ShowOpenFileDialog(const OpenFileRequest& request);

// A test installs an answerer: the request is handed to it instead of
// showing a dialog, and its result is taken as the user's choice.
using OpenFileAnswerer = std::function<std::optional<OpenFileResult>(const OpenFileRequest&)>;
void SetOpenFileAnswerer(OpenFileAnswerer answerer);  // empty: real dialog

class ScopedOpenFileAnswerer {
 public:
  explicit ScopedOpenFileAnswerer(OpenFileAnswerer answerer);
  ~ScopedOpenFileAnswerer();
  ScopedOpenFileAnswerer(const ScopedOpenFileAnswerer&) = delete;
  ScopedOpenFileAnswerer& operator=(const ScopedOpenFileAnswerer&) = delete;

 private:
  OpenFileAnswerer previous_;
};

// The Qt name filter for one filter: "Delta files (*.DLT)".
std::string QtNameFilter(const FileFilter& filter);
