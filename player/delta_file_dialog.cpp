#include "player/delta_file_dialog.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "exec/profile.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "player/player_state.h"

namespace {

// The folder part of a chosen path: everything before its last separator;
// a file straight in the root folder has the root as its folder.
std::string FolderPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

DeltaFileDialog::DeltaFileDialog(PlayerState& state, QWidget* owner) : QDialog(owner), state_(state) {
  setWindowTitle(kPlayerCaption);
  // The dialog's font, from which its dialog units are measured.
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  auto* label = new QLabel("Delta &file", this);
  fileField_ = new QLineEdit(this);
  fileField_->setObjectName("101");
  label->setBuddy(fileField_);
  okButton_ = new QPushButton("&Ok", this);
  okButton_->setObjectName("1");
  browseButton_ = new QPushButton("&Browse", this);
  browseButton_->setObjectName("102");
  cancelButton_ = new QPushButton("&Cancel", this);
  cancelButton_->setObjectName("2");
  for (QPushButton* button : {okButton_, browseButton_, cancelButton_}) button->setAutoDefault(false);

  label->setGeometry(DialogUnitsToPixels(this, 5, 5, 150, 8));
  fileField_->setGeometry(DialogUnitsToPixels(this, 5, 20, 150, 12));
  okButton_->setGeometry(DialogUnitsToPixels(this, 5, 40, 40, 14));
  browseButton_->setGeometry(DialogUnitsToPixels(this, 60, 40, 40, 14));
  cancelButton_->setGeometry(DialogUnitsToPixels(this, 115, 40, 40, 14));
  QRect frame = DialogUnitsToPixels(this, 10, 30, 160, 60);
  setFixedSize(frame.size());
  if (!owner) move(frame.topLeft());

  connect(okButton_, &QPushButton::clicked, this, &DeltaFileDialog::Ok);
  connect(browseButton_, &QPushButton::clicked, this, &DeltaFileDialog::Browse);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  const std::string& fileName = state_.fileName;
  if (!fileName.empty()) {
    fileField_->setText(QString::fromStdString(fileName));
    okButton_->setDefault(true);
    okButton_->setFocus();
  } else {
    browseButton_->setDefault(true);
    fileField_->setFocus();
  }
}

void DeltaFileDialog::Ok() {
  state_.fileName = fileField_->text().toStdString();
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
  PlayerSettings& settings = dialog->State().chooser;
  OpenFileRequest request;
  request.owner = dialog;
  request.title = kChooserTitle;
  request.filters = {{"Delta files", "*.DLT"}, {"FLIC files", "*.FLI;*.FLC"}, {"Other files", "*.*"}};
  request.initialFilter = settings.fileType;
  request.initialFolder = settings.curDir;
  request.fileMustExist = true;
  std::optional<OpenFileResult> chosen = ShowOpenFileDialog(request);
  if (chosen) {
    settings.fileType = chosen->filterIndex;
    dialog->FileField()->setText(QString::fromStdString(chosen->path));
    WriteProfileString(kSettingsFile, kPlayerSection, "FileType", std::to_string(settings.fileType));
    std::string folder = FolderPart(chosen->path);
    if (!folder.empty()) {
      settings.curDir = folder;
      WriteProfileString(kSettingsFile, kPlayerSection, "CurrentDir", folder);
    }
  }
  dialog->activateWindow();
  return chosen ? 1 : 0;
}
