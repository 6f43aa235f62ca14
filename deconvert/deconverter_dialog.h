// Dialog 100 of the deconverter: the delta file, output prefix, name format
// and From/To fields, the two file choosers, the status line and the Deconv,
// Cancel and Close buttons. The dialog is the host of the deconversion run;
// it holds no knowledge of the delta format.
#pragma once

#include <QDialog>

#include <string>

#include "deconvert/deconversion.h"
#include "deconvert/deconverter_options.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The window class of the dialog, which a second start looks for (with the
// caption).
inline constexpr const char* kUnseqClass = "UnseqClass";

// Which field a file chooser fills.
enum class DeconvChooser { DeltaFile, Picture };

class DeconverterDialog : public QDialog, public DeconvHost {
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

  // The host seam for the run.
  int ShowMessage(const MessageRequest& request) override;
  void SetStatus(const std::string& text) override;
  bool PumpMessage() override;
  std::string ReadField(int control, int maxLength) override;
  void SetRunControls(bool enable) override;
  void EnableControl(int control, bool enable) override;
  void EndDialog(int result) override;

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
  bool ending_ = false;  // set once the dialog is being ended or destroyed
  DeconverterState run_;
};

inline constexpr const char* kTextInvalidNumeric = "Invalid numeric value";
inline constexpr const char* kDefineDeltaTitle = "Define delta file";
inline constexpr const char* kDefinePictureTitle = "Define picture file";
