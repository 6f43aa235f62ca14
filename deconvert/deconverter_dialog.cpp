/*
 * Drives a deconversion run from a modal dialog without blocking it. StartRun takes the fields'
 * text as the run's parameters, switches the controls and makes the first Step itself; while a
 * Step reports more to do, it starts the timer that calls the next one. The run reports back
 * through FrameBegun, FrameWritten, Message and RunEnded, which move the status line, the progress
 * display and the controls. Message boxes run nested event loops, so stepping_ keeps steps from
 * nesting, endAfterRun_ puts off a confirmed Close until RunEnded, and ending_ silences the
 * focus-out checks while the dialog goes away.
 */
#include "deconvert/deconverter_dialog.h"

#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "exec/name_format.h"
#include "exec/qt/dialog_controls.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/message_box.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/window_class.h"
#include "resio/checked_write.h"

namespace {

// Field lengths of dialog 100.
constexpr int kNameFieldLimit = 260;
constexpr int kNumericFieldLimit = 8;

}  // namespace

DeconverterDialog::DeconverterDialog(const DeconvOptions& options, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kDeconverterTitle);
  // CustomizeWindowHint drops the default title bar buttons, so only the caption, the system menu
  // and the close box named here remain.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  SetWindowClassName(this, kUnseqClass);
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

  // The controls in tab order; each position and size in dialog units.
  using enum ControlKind;
  // The row order is also the index order used below, and captions take a slot too: row 4 is the
  // Format caption and row 5 its field. A row inserted in the middle shifts each later index in
  // the casts and in the buddy loop.
  const ControlEntry table[] = {
      {kDeltafileButton, Button, "&Deltafile", {5, 5, 40, 14}},
      {kDeltafileField, Field, "", {50, 5, 150, 12}},
      {kPictureButton, Button, "&Picture", {5, 25, 40, 14}},
      {kPictureField, Field, "", {50, 25, 150, 12}},
      {0, Label, "F&ormat", {5, 45, 40, 8}},
      {kFormatField, Field, "", {50, 45, 150, 12}},
      {0, Label, "&From", {5, 65, 40, 8}},
      {kFromField, Field, "", {50, 65, 50, 12}},
      {0, Label, "&To", {105, 65, 40, 8}},
      {kToField, Field, "", {150, 65, 50, 12}},
      {kDeconvButton, Button, "Deco&nv", {5, 105, 40, 14}},
      {kCancelButton, Button, "&Cancel", {85, 105, 40, 14}},
      {0, Label, "Status", {5, 85, 40, 8}},
      {kStatusLine, Label, "", {50, 85, 150, 8}},
      {kCloseButton, Button, "C&lose", {160, 105, 40, 14}},
  };
  const std::vector<QWidget*> c = BuildDialogControls(this, table);
  deltafileButton_ = qobject_cast<QPushButton*>(c[0]);
  deltafileField_ = qobject_cast<QLineEdit*>(c[1]);
  pictureButton_ = qobject_cast<QPushButton*>(c[2]);
  pictureField_ = qobject_cast<QLineEdit*>(c[3]);
  formatField_ = qobject_cast<QLineEdit*>(c[5]);
  fromField_ = qobject_cast<QLineEdit*>(c[7]);
  toField_ = qobject_cast<QLineEdit*>(c[9]);
  deconvButton_ = qobject_cast<QPushButton*>(c[10]);
  cancelButton_ = qobject_cast<QPushButton*>(c[11]);
  statusLine_ = qobject_cast<QLabel*>(c[13]);
  closeButton_ = qobject_cast<QPushButton*>(c[14]);
  // The limits must be in place before the options are filled in, because setText cuts to them:
  // FROM=123456789 would show as 12345678.
  for (QLineEdit* field : {deltafileField_, pictureField_, formatField_}) field->setMaxLength(kNameFieldLimit);
  for (QLineEdit* field : {fromField_, toField_}) field->setMaxLength(kNumericFieldLimit);
  // A label's mnemonic leads to the field after it.
  for (std::size_t label : {4u, 6u, 8u}) qobject_cast<QLabel*>(c[label])->setBuddy(c[label + 1]);

  progress_ = std::make_unique<RunProgress>(this, QRect(50, 94, 150, 9));

  const QRect frame = DialogUnitsToPixels(this, 10, 20, 205, 125);
  setFixedSize(frame.size());
  move(frame.topLeft());

  deconvButton_->setDefault(true);
  connect(deltafileButton_, &QPushButton::clicked, this, [this] { ChooseDeconvFile(DeconvChooser::DeltaFile); });
  connect(pictureButton_, &QPushButton::clicked, this, [this] { ChooseDeconvFile(DeconvChooser::Picture); });
  connect(deconvButton_, &QPushButton::clicked, this, &DeconverterDialog::StartRun);
  connect(cancelButton_, &QPushButton::clicked, this, &DeconverterDialog::CancelRun);
  connect(closeButton_, &QPushButton::clicked, this, &DeconverterDialog::CloseRun);
  stepTimer_ = new QTimer(this);
  // With interval 0 the timer fires as soon as the event loop has handled what waits, so clicks
  // and repaints get their turn between two steps.
  stepTimer_->setInterval(0);
  connect(stepTimer_, &QTimer::timeout, this, &DeconverterDialog::Step);

  // Leaving a field re-checks Deconv; leaving From or To also checks the
  // number. A field of a dialog that is going away reports nothing.
  for (QLineEdit* field : {pictureField_, deltafileField_, formatField_}) {
    NotifyOnFocusOut(field, [this] {
      if (!ending_) EnableDeconv();
    });
  }
  // The number is checked once the field has handled its own focus-out
  // (which drops its selection), so the refused text stays selected.
  for (QLineEdit* field : {fromField_, toField_}) {
    NotifyOnFocusOut(field, [this, field] {
      if (ending_) return;
      EnableDeconv();
      // The posted call runs later, when the dialog may already be closing, hence the second look
      // at ending_ inside it.
      PostCall(this, [this, field] {
        if (!ending_) CheckNumericField(field);
      });
    });
  }

  const std::pair<DeconvOptionIndex, QLineEdit*> fills[] = {
      {kOptionDelta, deltafileField_}, {kOptionPicture, pictureField_}, {kOptionFormat, formatField_},
      {kOptionFrom, fromField_},       {kOptionTo, toField_},
  };
  for (const auto& [index, field] : fills) {
    // An option that is not set leaves its field empty; with the default table these are DELTA and
    // PICTURE, so Deconv starts disabled.
    if (options[index].set) field->setText(FileNameText(options[index].value));
  }
  // Text set from code causes no focus-out, so the button's state has to be worked out here once.
  EnableDeconv();
  cancelButton_->setEnabled(false);
}

// The flag goes up before the focus is cleared, so the focus-out handlers return at once. Clearing
// it here makes the focus leave while the members the handlers use still exist.
DeconverterDialog::~DeconverterDialog() {
  ending_ = true;
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

QWidget* DeconverterDialog::Control(int control) const {
  switch (control) {
    case kDeltafileButton: return deltafileButton_;
    case kDeltafileField: return deltafileField_;
    case kPictureButton: return pictureButton_;
    case kPictureField: return pictureField_;
    case kFormatField: return formatField_;
    case kFromField: return fromField_;
    case kToField: return toField_;
    case kDeconvButton: return deconvButton_;
    case kStatusLine: return statusLine_;
    case kCloseButton: return closeButton_;
    case kCancelButton: return cancelButton_;
    default: return nullptr;
  }
}

// Only emptiness counts, not content: a single blank or a wrong number still enables Deconv. The
// focus-out handlers and the file choosers call this after a field may have changed.
void DeconverterDialog::EnableDeconv() {
  // A field that loses the focus because the run disables it must not give
  // Deconv back while the run lasts.
  if (DeconversionUnderWay(run_)) return;
  bool filled = true;
  for (QLineEdit* field : {pictureField_, deltafileField_, formatField_, fromField_, toField_}) {
    filled = filled && !field->text().isEmpty();
  }
  deconvButton_->setEnabled(filled);
}

// An empty field passes, since the loop has nothing to look at. Only ASCII digits count, so "-1"
// and "12a" are both refused, and the return after the first bad character keeps it to one box.
void DeconverterDialog::CheckNumericField(QLineEdit* field) {
  const QString start = field->text().left(kNumericFieldLength);
  for (QChar c : start) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      ShowMessage({kTextInvalidNumeric, kDeconverterTitle, MessageIcon::Error, MessageButtons::Ok});
      field->selectAll();
      field->setFocus();
      return;
    }
  }
}

void DeconverterDialog::ChooseDeconvFile(DeconvChooser chooser) {
  OpenFileRequest request;
  request.owner = this;
  request.initialFilter = 1;
  QLineEdit* field = nullptr;
  if (chooser == DeconvChooser::DeltaFile) {
    request.title = kDefineDeltaTitle;
    request.filters = {{"Delta files", "*.DLT"}, {"Other files", "*.*"}};
    request.fileMustExist = true;
    request.refuseReadOnly = true;
    field = deltafileField_;
  } else {
    request.title = kDefinePictureTitle;
    request.filters = PictureFileFilters();
    // The picture is written by the run, so its file need not exist yet, whereas the delta file is
    // read and must.
    request.fileMustExist = false;
    request.refuseReadOnly = false;
    request.forOutput = true;
    field = pictureField_;
  }
  // The chooser hands back at most 259 characters; a longer path would be
  // cut by the run, so it is not taken (as a chooser whose buffer is too
  // small gives nothing).
  const std::optional<OpenFileResult> chosen = ShowOpenFileDialog(request);
  // No result leaves the field's old text in place.
  if (!chosen || chosen->path.size() > static_cast<std::size_t>(kDeconvNameLength)) return;
  // A picture chosen for the output names the prefix: its frame number is
  // cut off, as the converter's Picture chooser does.
  const std::string text = chooser == DeconvChooser::Picture ? StripPictureNumber(chosen->path) : chosen->path;
  field->setText(FileNameText(text));
  EnableDeconv();
}

void DeconverterDialog::StartRun() {
  if (DeconversionUnderWay(run_)) return;  // never a second run inside the first
  // The fields are read into parameters before any control changes, and the run works from these
  // values.
  const DeconvParameters parameters =
      ReadRunFields([this](DeconvField field, int maxLength) { return FieldText(field, maxLength); });
  SetRunControls(false);
  // SetRunControls(false) has just disabled Cancel along with the rest, so this line must come
  // after it.
  cancelButton_->setEnabled(true);
  StartDeconversion(run_, parameters);
  Step();
}

// A box shown during a step runs its own event loop, from which a second call could arrive;
// stepping_ turns that call away. The timer is stopped first and started again only if the run
// goes on, so no tick is pending while a step works.
void DeconverterDialog::Step() {
  if (stepping_) return;
  stepTimer_->stop();
  stepping_ = true;
  const bool goesOn = DeconversionStep(*this, run_);
  stepping_ = false;
  if (goesOn) stepTimer_->start();
}

void DeconverterDialog::CancelRun() { CancelDeconversion(*this, run_); }

void DeconverterDialog::CloseRun() {
  if (!CloseDeconverter(*this, run_)) return;
  // A run under way finishes its step and ends first.
  if (DeconversionUnderWay(run_)) {
    // RunEnded finds this flag and closes the dialog; until then the dialog stays open and the
    // steps continue.
    endAfterRun_ = true;
    return;
  }
  // Set before done(), which hides the dialog and so takes the focus from a field; otherwise that
  // focus-out could bring up the numeric error box.
  ending_ = true;
  done(0);
}

int DeconverterDialog::ShowMessage(const MessageRequest& request) { return ShowQtMessageBox(this, request); }

void DeconverterDialog::SetStatus(const std::string& text) { ShowStatusText(statusLine_, FileNameText(text)); }

std::string DeconverterDialog::FieldText(DeconvField field, int maxLength) const {
  QLineEdit* edit = nullptr;
  switch (field) {
    case DeconvField::Picture: edit = pictureField_; break;
    case DeconvField::Deltafile: edit = deltafileField_; break;
    case DeconvField::Format: edit = formatField_; break;
    case DeconvField::From: edit = fromField_; break;
    case DeconvField::To: edit = toField_; break;
  }
  // The length check matters because left() with a negative count returns the whole text. The cut
  // counts the field's characters and comes before the conversion to bytes.
  if (!edit || maxLength <= 0) return std::string();
  return FileNameBytes(edit->text().left(maxLength));
}

// The status line names the picture being written; it is blank once the
// key frame is written.
void DeconverterDialog::FrameBegun(const std::string& name) { SetStatus(name); }

// The first picture sets up the progress display before its first value: with a total of 10 the
// calls are Begin(10), Set(1), then Set(2) alone for the next picture.
void DeconverterDialog::FrameWritten(const DeconvProgress& progress) {
  if (progress.frames == 1) {
    SetStatus("");
    progress_->Begin(progress.total);
  }
  progress_->Set(progress.frames);
}

// Every answer except Retry, including a dismissed box, counts as giving up.
bool DeconverterDialog::RetryAfterDiskFull() { return ShowMessage(DiskFullBox()) == AnswerRetry; }

void DeconverterDialog::Message(const DeconvMessage& message) { ShowMessage(DeconverterMessageBox(message)); }

void DeconverterDialog::RunEnded(int) {
  progress_->End();
  SetStatus(kStatusEnd);
  SetRunControls(true);
  // SetRunControls(true) has enabled Cancel too, but with no run left there is nothing to cancel,
  // so the order of these calls matters.
  cancelButton_->setEnabled(false);
  if (endAfterRun_) {
    // Cleared before closing, so that a later run of the same dialog object does not close it
    // unasked.
    endAfterRun_ = false;
    ending_ = true;
    done(0);
  }
}

// No step runs while the question is open: the run waits for the answer.
int DeconverterDialog::Ask(const MessageRequest& question) {
  stepTimer_->stop();
  const int answer = ShowMessage(question);
  // The timer restarts only for a run still under way. If the question came up from inside a
  // step's box, that step starts the timer itself when it returns.
  if (DeconversionUnderWay(run_) && !stepping_) stepTimer_->start();
  return answer;
}

void DeconverterDialog::ShowStatus(const std::string& text) { SetStatus(text); }

// Close is not in the list and so stays usable during a run. Cancel is, so StartRun and RunEnded
// each set it again afterwards.
void DeconverterDialog::SetRunControls(bool enable) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{pictureField_, deltafileField_, formatField_, fromField_, toField_,
                                       pictureButton_, deltafileButton_, deconvButton_, cancelButton_}) {
    control->setEnabled(enable);
  }
}

// QDialog's own reject would hide the dialog at once; going through CloseRun keeps the question
// and the wait for a running step.
void DeconverterDialog::reject() { CloseRun(); }

void DeconverterDialog::showEvent(QShowEvent* event) {
  // A dialog shown again after done() needs its focus-out checks back.
  ending_ = false;
  QDialog::showEvent(event);
}
