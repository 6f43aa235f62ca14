// Dialog 100 of the deconverter: the delta file, output prefix, name format
// and From/To fields, the two file choosers, the status line and the Deconv,
// Cancel and Close buttons. The dialog drives the deconversion run: Deconv
// writes the key frame at once and every later frame in a step of its own
// from the event loop, so Cancel, Close and repainting stay live between
// frames. It holds no knowledge of the delta format.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "deconvert/deconversion.h"
#include "deconvert/deconverter_commands.h"
#include "deconvert/deconverter_controls.h"
#include "deconvert/deconverter_options.h"
#include "exec/host.h"
#include "exec/qt/run_progress.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The window class of the dialog, which a second start looks for (with the
// caption).
inline constexpr const char* kUnseqClass = "UnseqClass";

// Which field a file chooser fills.
enum class DeconvChooser { DeltaFile, Picture };

class DeconverterDialog : public QDialog, public Host, public DeconvObserver, public DeconverterWindow {
 public:
  // Builds the dialog and fills the fields from the options that are set.
  explicit DeconverterDialog(const DeconvOptions& options, QWidget* parent = nullptr);
  ~DeconverterDialog() override;

  // Deconv is enabled exactly when all five fields hold text.
  void EnableDeconv();
  // Refuses a field whose first 9 characters are not all decimal digits:
  // "Invalid numeric value", then the field's text selected and focused.
  void CheckNumericField(QLineEdit* field);
  // The Open File dialog for the delta file or the output picture; a chosen
  // path replaces the field's text.
  void ChooseDeconvFile(DeconvChooser chooser);

  // The Deconv button: a run with the fields' parameters, the controls
  // switched for it, its key frame written at once.
  void StartRun();
  // The Cancel button.
  void CancelRun();
  // The Close button and the close command: the dialog ends (after the run
  // under way, if any) unless the question is answered No.
  void CloseRun();

  // The host seam: the owner of the dialog's message boxes, the run's
  // disk-full prompt's too.
  int ShowMessage(const MessageRequest& request) override;
  void SetStatus(const std::string& text) override;

  // What the run tells the dialog.
  void FrameBegun(const std::string& name) override;
  void FrameWritten(const DeconvProgress& progress) override;
  bool RetryAfterDiskFull() override;
  void Message(const DeconvMessage& message) override;
  void RunEnded(int result) override;

  // What Cancel and Close ask.
  int Ask(const MessageRequest& question) override;
  void ShowStatus(const std::string& text) override;

  // Enables or disables, together, the five fields, the Picture, Deltafile
  // and Deconv buttons and the Cancel button.
  void SetRunControls(bool enable);

  // The control with a dialog control number (a field, button or the
  // status line), or null.
  QWidget* Control(int control) const;
  // The dialog's deconversion run.
  DeconverterState& Run() { return run_; }

  // Escape, the Close button's command and the close box all come here.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // One step of the run; the next is due once the event loop has handled
  // what waits.
  void Step();
  // The text of one of the five fields, cut to maxLength characters.
  std::string FieldText(DeconvField field, int maxLength) const;

  QPushButton* deltafileButton_ = nullptr;
  QLineEdit* deltafileField_ = nullptr;
  QPushButton* pictureButton_ = nullptr;
  QLineEdit* pictureField_ = nullptr;
  QLineEdit* formatField_ = nullptr;
  QLineEdit* fromField_ = nullptr;
  QLineEdit* toField_ = nullptr;
  QPushButton* deconvButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  std::unique_ptr<RunProgress> progress_;  // "n of N" under the status line while a run lasts
  QTimer* stepTimer_ = nullptr;
  bool stepping_ = false;     // inside a step (whose boxes run their own loops)
  bool endAfterRun_ = false;  // Close was confirmed during the run
  bool ending_ = false;       // set once the dialog is being ended or destroyed
  DeconverterState run_;
};

inline constexpr const char* kTextInvalidNumeric = "Invalid numeric value";
inline constexpr const char* kDefineDeltaTitle = "Define delta file";
inline constexpr const char* kDefinePictureTitle = "Define picture file";
