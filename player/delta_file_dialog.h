// The delta-file dialog (dialog 100) and its "Select delta file" chooser:
// start-up runs it to choose the file to play, and the window's Open command
// runs it as well. The chooser's settings live in KXDELTA.INI.
#pragma once

#include <QDialog>

#include <string>

#include "player/player_state.h"

class QLineEdit;
class QPushButton;

inline constexpr const char* kSettingsFile = "KXDELTA.INI";
inline constexpr const char* kPlayerSection = "DavorIvez";
inline constexpr const char* kChooserTitle = "Select delta file";

// Dialog 100: the delta file to play, with "&Ok", "&Browse" and "&Cancel".
class DeltaFileDialog : public QDialog {
  Q_OBJECT

 public:
  // The dialog shows and sets state.parameters.fileName; its chooser uses state.chooser.
  explicit DeltaFileDialog(PlayerState& state, QWidget* owner = nullptr);
  PlayerState& State() const { return state_; }
  QLineEdit* FileField() const { return fileField_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* BrowseButton() const { return browseButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 private:
  void Ok();
  void Browse();

  PlayerState& state_;
  QLineEdit* fileField_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// Runs dialog 100 owned by `owner` (none at start-up): 1 for OK,
// state.parameters.fileName then holds the field's text; 0 for Cancel.
int RunDeltaFileDialog(PlayerState& state, QWidget* owner);

// The chooser's filter (1-based, in the order shown) of a stored FileType,
// and back: "All animations" comes first, and 1, 2 and 3 keep naming the
// delta, FLIC and other files that KXDELTA.INI files have stored. A value
// that names no filter gives the first.
int FilterOfFileType(int fileType);
int FileTypeOfFilter(int filter);

// Runs the "Select delta file" chooser for the dialog; on a choice puts the
// path into the dialog's field and stores FileType and CurrentDir (in the
// settings file and in the dialog's state.chooser). Nonzero
// when a file was chosen.
int ChooseDeltaFile(DeltaFileDialog* dialog);
