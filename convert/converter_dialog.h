// The converter's dialog (dialog 200, "Ruzar Ezazazeva"): the picture prefix,
// output name, name format, frame range and output type of a conversion,
// the two file choosers, the status line, and the Convert, Play and Cancel
// commands. Laid out from its dialog units; its controls keep their control
// numbers as object names ("102") so a test can find them.
#pragma once

#include "exec/name_format.h"  // StripPictureNumber

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "convert/conversion_run.h"
#include "convert/converter_options.h"
#include "convert/picture_names.h"
#include "exec/qt/run_progress.h"

class ConverterBoxes;
class Host;
struct ConverterState;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// Control numbers of the dialog, the object names of its controls.
enum ConverterControl {
  kControlPictureButton = 101,
  kControlPictureField = 102,
  kControlDeltaButton = 103,
  kControlOutputField = 104,
  kControlFormatField = 106,
  kControlFirstField = 108,
  kControlLastField = 110,
  kControlTypeList = 112,
  kControlStatusLine = 114,
  kControlConvertButton = 115,
  kControlCancelButton = 116,
  kControlPlayButton = 118,
};

// How many characters of a number field a run reads.
inline constexpr int kNumberReadLength = 9;

// Whether a number field's text passes: its first 9 characters are all
// decimal digits (an empty text passes; a sign does not).
bool IsNumericFieldText(const std::string& text);

// The texts of the dialog.
inline constexpr const char* kInvalidNumericValue = "Invalid numeric value";
inline constexpr const char* kCancelQuestion = "Are you sure you want to cancel the conversion";
inline constexpr const char* kExitQuestion = "Are you sure you want to exit and cancel the conversion";
inline constexpr const char* kPictureChooserTitle = "Define picture file";
inline constexpr const char* kDeltaChooserTitle = "Define delta file";

class ConverterDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog from the option table and, in hand-over mode, posts
  // the Convert command so the conversion starts as soon as the dialog runs.
  // The dialog drives `run`, which its program owns, and starts with the
  // texts of `options`.
  ConverterDialog(ConverterState& run, const ConverterOptionTable& options, QWidget* parent = nullptr);
  ~ConverterDialog() override;

  // The host through which the run and the dialog's boxes reach this window.
  Host* DialogHost() const;
  // The control of a control number (101 to 118), or null.
  QWidget* Control(int id) const;
  // Whether a conversion started by Convert is still going on.
  bool Converting() const { return converting_; }

  // The run's parameters from the fields: the picture prefix (102), the
  // output name (104) and the name format (106), the first (108) and last
  // (110) index as decimal numbers, the output kind from the type list.
  ConversionParameters ReadConverterFields() const;

  // Convert enabled exactly when fields 102, 104, 106, 108 and 110 all hold
  // text and an output type is selected.
  void EnableConvert();
  // Enables or disables the inputs, Picture, Deltafile, Convert and Play
  // together; Cancel the other way.
  void SetConverterControls(bool enable);
  void ChooseConverterFile(bool picture);
  // Refuses a number field that holds anything but digits, keeping the focus there.
  void CheckNumericField(QLineEdit* field);
  void CancelConversion();
  void ExitConverter();
  // Starts a run; the dialog's event loop then converts one picture a turn
  // until the run ends.
  void Convert();
  void Play();

  // Takes a picture as picking it does: the field gets its prefix, and a
  // numbered run found around it also the name format and From/To.
  void TakePicture(const std::string& path);
  // Takes a dropped folder (its first numbered run of pictures) or picture;
  // false when it is neither.
  bool TakeDropped(const std::string& path);
  // The fields' texts as an option table, as the converter remembers them.
  ConverterOptionTable FieldTexts() const;

  // Escape, the system menu and the close box all come here.
  void reject() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // A file dragged over a field is the dialog's drop, not text for the field.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ConverterHost;

  void BuildControls();
  // The fields that options fill and the converter remembers, by option.
  std::array<std::pair<int, QLineEdit*>, 5> OptionFields() const;
  // The control of a control number as what it is.
  template <typename Widget>
  Widget* ControlOf(int id) const {
    return qobject_cast<Widget*>(Control(id));
  }
  // One picture of the run going on; at its end the dialog's inputs come back.
  void ConvertStep();
  // Lets the run go on one picture a turn again after a question held it.
  void ResumeConversion();
  // Takes the run to its end at once (Exit, the dialog going away).
  void FinishConversion();
  void ConversionEnded();
  void SetRun(const NumberedRun& run);
  // The pictures of a run whose range is known (the picture of its last
  // number is there), 0 when it is not; and how many it has taken.
  long long KnownPictureCount(const ConversionParameters& parameters) const;
  long long PicturesTaken() const;

  ConverterState& run_;
  std::unique_ptr<ConverterHost> host_;
  std::unique_ptr<ConverterBoxes> observer_;
  QTimer stepTimer_;
  bool converting_ = false;
  QPushButton* pictureButton_ = nullptr;
  QLineEdit* pictureField_ = nullptr;
  QPushButton* deltaButton_ = nullptr;
  QLineEdit* outputField_ = nullptr;
  QLineEdit* formatField_ = nullptr;
  QLineEdit* firstField_ = nullptr;
  QLineEdit* lastField_ = nullptr;
  QComboBox* typeList_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QPushButton* convertButton_ = nullptr;
  QPushButton* playButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::unique_ptr<RunProgress> progress_;
  std::string pictureFolder_;  // where the picture chooser starts
  bool checkingNumber_ = false;
  bool destroying_ = false;
};
