// The delta-file dialog (dialog 100) and its "Select delta file" chooser:
// start-up runs it to choose the file to play, and the window's Open command
// runs it as well. The chooser's settings live in KXDELTA.INI.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

inline constexpr const char* kSettingsFile = "KXDELTA.INI";
inline constexpr const char* kPlayerSection = "DavorIvez";
inline constexpr const char* kChooserTitle = "Select delta file";

// The Open File dialog's settings, read at start-up and written when a file
// is chosen: the 1-based filter index (1 delta files, 2 FLI/FLC files, 3 all
// files) and the initial folder.
struct PlayerSettings {
  int fileType = 1;
  std::string curDir = ".";
};
PlayerSettings& ChooserSettings();

// Dialog 100: the delta file to play, with "&Ok", "&Browse" and "&Cancel".
class DeltaFileDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DeltaFileDialog(QWidget* owner = nullptr);
  QLineEdit* FileField() const { return fileField_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* BrowseButton() const { return browseButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  void Ok();
  void Browse();

  QLineEdit* fileField_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// Runs dialog 100 owned by `owner` (none at start-up): 1 for OK, Player().
// fileName then holds the field's text; 0 for Cancel.
int RunDeltaFileDialog(QWidget* owner);

// Runs the "Select delta file" chooser for the dialog; on a choice puts the
// path into the dialog's field and stores FileType and CurrentDir. Nonzero
// when a file was chosen.
int ChooseDeltaFile(DeltaFileDialog* dialog);
