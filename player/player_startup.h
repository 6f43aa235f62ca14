// The player's start-up: the single-instance check, the command line (-p,
// -r<n>, -w<n> and a file), the player's settings in KXDELTA.INI, the choice
// of the file to play (command line, the converter's last output, or the
// delta-file dialog), and the main window with its event loop. Also the
// delta-file dialog (dialog 100) and its "Select delta file" chooser, which
// the window's Open command runs as well.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class PlayerWindow;

inline constexpr const char* kSettingsFile = "KXDELTA.INI";
inline constexpr const char* kPlayerSection = "DavorIvez";
inline constexpr const char* kConverterSection = "DeltaConv";
inline constexpr const char* kWindowCreationFailed = "Window creation failed";
inline constexpr const char* kChooserTitle = "Select delta file";

// The Open File dialog's settings, read at start-up and written when a file
// is chosen: the 1-based filter index (1 delta files, 2 FLI/FLC files, 3 all
// files) and the initial folder.
struct PlayerSettings {
  int fileType = 1;
  std::string curDir = ".";
};
PlayerSettings& ChooserSettings();

// Reads FileType and CurrentDir of section DavorIvez (defaults "1" and ".").
void ReadPlayerSettings();

// The command-line arguments after the program name, in order: "-" or "/" and a letter (either case)
// is an option (p: play the converter's last output without asking, r<n>:
// n - 1 passes, w<n>: n pacing polls after each frame); anything else is the
// file to play, a later one replacing an earlier one. Since "/" begins every
// absolute path here, an argument starting with "/" is taken as an option
// only when it holds no other "/" and names no existing file.
void ParsePlayerArguments(const std::vector<std::string>& arguments);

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

// Start-up up to the running window: options, settings, the file choice,
// and the main window after its create handling. Gives the window, or null
// with *exitCode set when the program ends here (cancelled dialog, failed
// creation).
std::unique_ptr<PlayerWindow> StartPlayerWindow(const std::vector<std::string>& arguments, int* exitCode);

// The whole start: StartPlayerWindow, then the event loop until the window
// ends the program. Gives the exit code. A QApplication must exist.
int StartPlayer(const std::vector<std::string>& arguments);

// The program entry of anivue: makes the application, installs the Qt
// services, ends at once (0) when a player that is still starting up is
// found (window class "AnivueClass", title "Davor Ivez"), else StartPlayer.
int AnivueMain(int argc, char** argv);
