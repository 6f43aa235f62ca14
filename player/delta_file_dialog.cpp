/*
 * Lets the user name the animation to play, by typing a path or picking one in a file chooser. The
 * constructor fills the field from the shared PlayerState, and Ok copies the field back there, so
 * Cancel leaves the file name as it was. Browse goes through ChooseDeltaFile, which writes the
 * path to the field alone but keeps the chosen filter and folder at once, in the state and in the
 * settings file, even if the dialog is then cancelled.
 */
#include "player/delta_file_dialog.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "exec/profile.h"
#include "exec/qt/dialog_controls.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "player/player_state.h"

namespace {

// The folder part of a chosen path: everything before its last separator;
// a file straight in the root folder has the root as its folder.
std::string FolderPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A bare file name gives an empty folder, which ChooseDeltaFile takes as a reason to keep the
  // stored one.
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The chooser's filters in the order shown; each one's stored FileType.
struct ChooserFilter {
  FileFilter filter;
  int fileType;
};

const std::vector<ChooserFilter>& ChooserFilters() {
  static const std::vector<ChooserFilter> filters = {
      {{"All animations", "*.dlt;*.fli;*.flc"}, kFileTypeAllAnimations},
      {{"Delta files", "*.DLT"}, 1},
      {{"FLIC files", "*.FLI;*.FLC"}, 2},
      {{"Other files", "*.*"}, 3},
  };
  return filters;
}

}  // namespace

int FilterOfFileType(int fileType) {
  const std::vector<ChooserFilter>& filters = ChooserFilters();
  for (std::size_t i = 0; i < filters.size(); ++i) {
    // Filter numbers are positions plus one: FileType 2 sits at index 2, so it gives filter 3.
    if (filters[i].fileType == fileType) return static_cast<int>(i) + 1;
  }
  return 1;
}

int FileTypeOfFilter(int filter) {
  const std::vector<ChooserFilter>& filters = ChooserFilters();
  // The range is tested before the subtraction below, where filter 0 would wrap to a huge index.
  if (filter < 1 || filter > static_cast<int>(filters.size())) return kFileTypeAllAnimations;
  return filters[static_cast<std::size_t>(filter) - 1].fileType;
}

DeltaFileDialog::DeltaFileDialog(PlayerState& state, QWidget* owner) : QDialog(owner), state_(state) {
  setWindowTitle(kPlayerCaption);
  // The dialog's font, from which its dialog units are measured.
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  using enum ControlKind;
  const ControlEntry table[] = {
      {0, Label, "Delta &file", {5, 5, 150, 8}}, {101, Field, "", {5, 20, 150, 12}},
      {1, Button, "&Ok", {5, 40, 40, 14}},       {102, Button, "&Browse", {60, 40, 40, 14}},
      {2, Button, "&Cancel", {115, 40, 40, 14}},
  };
  // The controls come back in table order, so the indexes below are row positions, not control
  // ids; a row inserted in the table shifts them.
  const std::vector<QWidget*> c = BuildDialogControls(this, table);
  fileField_ = qobject_cast<QLineEdit*>(c[1]);
  okButton_ = qobject_cast<QPushButton*>(c[2]);
  browseButton_ = qobject_cast<QPushButton*>(c[3]);
  cancelButton_ = qobject_cast<QPushButton*>(c[4]);
  qobject_cast<QLabel*>(c[0])->setBuddy(fileField_);

  QRect frame = DialogUnitsToPixels(this, 10, 30, 160, 60);
  setFixedSize(frame.size());
  // With an owner, Qt places the dialog over it.
  if (!owner) move(frame.topLeft());

  connect(okButton_, &QPushButton::clicked, this, &DeltaFileDialog::Ok);
  connect(browseButton_, &QPushButton::clicked, this, &DeltaFileDialog::Browse);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  const std::string& fileName = state_.parameters.fileName;
  // Enter accepts a name that is already there; without one it opens the chooser.
  if (!fileName.empty()) {
    fileField_->setText(FileNameText(fileName));
    okButton_->setDefault(true);
    okButton_->setFocus();
  } else {
    browseButton_->setDefault(true);
    fileField_->setFocus();
  }
}

void DeltaFileDialog::Ok() {
  // The text is taken unchecked, even when empty.
  state_.parameters.fileName = FileNameBytes(fileField_->text());
  accept();
}

void DeltaFileDialog::Browse() {
  if (ChooseDeltaFile(this)) {
    browseButton_->setDefault(false);
    okButton_->setDefault(true);
    okButton_->setFocus();
  }
}

int RunDeltaFileDialog(PlayerState& state, QWidget* owner) {
  DeltaFileDialog dialog(state, owner);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

int ChooseDeltaFile(DeltaFileDialog* dialog) {
  // A reference, so the changes below reach the PlayerState itself.
  PlayerSettings& settings = dialog->State().chooser;
  OpenFileRequest request;
  request.owner = dialog;
  request.title = kChooserTitle;
  for (const ChooserFilter& filter : ChooserFilters()) request.filters.push_back(filter.filter);
  request.initialFilter = FilterOfFileType(settings.fileType);
  request.initialFolder = settings.curDir;
  request.fileMustExist = true;
  std::optional<OpenFileResult> chosen = ShowOpenFileDialog(request);
  if (chosen) {
    settings.fileType = FileTypeOfFilter(chosen->filterIndex);
    dialog->FileField()->setText(FileNameText(chosen->path));
    WriteProfileString(kSettingsFile, kPlayerSection, "FileType", std::to_string(settings.fileType));
    std::string folder = FolderPart(chosen->path);
    if (!folder.empty()) {
      settings.curDir = folder;
      WriteProfileString(kSettingsFile, kPlayerSection, "CurrentDir", folder);
    }
  }
  // Done after a cancelled chooser too.
  dialog->activateWindow();
  return chosen ? 1 : 0;
}
