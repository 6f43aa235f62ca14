#include "convert/converter_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/converter_boxes.h"
#include "convert/converter_options.h"
#include "convert/converter_state.h"
#include "convert/picture_names.h"
#include "exec/qt/dialog_controls.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/qt_host.h"

bool IsNumericFieldText(const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 9);
  for (std::size_t i = 0; i < length; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The dialog as the host of the run's boxes and status line: boxes owned by
// the dialog, the status line its label.
class ConverterDialog::ConverterHost : public QtHost {
 public:
  explicit ConverterHost(ConverterDialog* dialog) : QtHost(dialog), dialog_(dialog) {}

  void SetStatus(const std::string& text) override { ShowStatusText(dialog_->statusLine_, FileNameText(text)); }

 private:
  ConverterDialog* dialog_;
};

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// The longest file name the file choosers hand back.
constexpr std::size_t kChosenPathLength = 259;

}  // namespace

ConverterDialog::ConverterDialog(ConverterState& run, const ConverterOptionTable& options, QWidget* parent)
    : QDialog(parent),
      run_(run),
      host_(std::make_unique<ConverterHost>(this)),
      observer_(std::make_unique<ConverterBoxes>(*host_)) {
  setWindowTitle(Text(kConverterCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(QApplication::font());
  BuildControls();
  // The run goes one picture a turn of the event loop; a turn's picture
  // may show a box, which must not start the next one.
  stepTimer_.setSingleShot(true);
  stepTimer_.setInterval(0);
  connect(&stepTimer_, &QTimer::timeout, this, &ConverterDialog::ConvertStep);

  pictureField_->setMaxLength(kConverterNameLength);
  outputField_->setMaxLength(kConverterNameLength);
  formatField_->setMaxLength(kConverterNameLength);
  firstField_->setMaxLength(8);
  lastField_->setMaxLength(8);

  for (const auto& [option, field] : OptionFields()) {
    if (options[option].set) field->setText(FileNameText(options[option].value));
  }

  typeList_->clear();
  for (const OutputKindEntry& kind : OutputKinds()) typeList_->addItem(Text(kind.listText));
  typeList_->setCurrentIndex(-1);
  if (options[kOptionDeltaType].set) {
    const int position = ReadDecimal(options[kOptionDeltaType].value) - 1;
    if (position >= 0 && position < typeList_->count()) typeList_->setCurrentIndex(position);
  }

  cancelButton_->setEnabled(false);
  playButton_->setEnabled(false);
  EnableConvert();
  pictureFolder_ = ReadPictureFolderSetting();
  // A folder or a picture dropped on the dialog fills the fields as picking
  // does, also where it lands on a field.
  setAcceptDrops(true);
  for (QLineEdit* field : {pictureField_, outputField_, formatField_, firstField_, lastField_})
    field->installEventFilter(this);

  if (run_.handOver) PostCall(this, [this] { Convert(); });
}

ConverterDialog::~ConverterDialog() {
  // A run still going on ends as a cancelled one, its file kept.
  stepTimer_.stop();
  if (converting_) {
    RequestCancel(run_);
    while (StepConversion(*observer_, run_)) {
    }
    converting_ = false;
  }
  // The controls go while this dialog is still whole: a field that loses the
  // focus on the way out sends its notice, which must find nothing to do.
  destroying_ = true;
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void ConverterDialog::BuildControls() {
  using enum ControlKind;
  // In tab order; positions and sizes in dialog units.
  const ControlEntry table[] = {
      {kControlPictureButton, Button, "&Picture", {5, 5, 40, 14}},
      {kControlPictureField, Field, "", {50, 5, 150, 12}},
      {kControlDeltaButton, Button, "&Deltafile", {5, 25, 40, 14}},
      {kControlOutputField, Field, "", {50, 25, 150, 12}},
      {0, Label, "F&ormat", {5, 45, 40, 8}},
      {kControlFormatField, Field, "", {50, 45, 150, 12}},
      {0, Label, "&From", {5, 65, 40, 8}},
      {kControlFirstField, Field, "", {50, 65, 50, 12}},
      {0, Label, "&To", {105, 65, 40, 8}},
      {kControlLastField, Field, "", {150, 65, 50, 12}},
      {0, Label, "T&ype", {5, 85, 40, 8}},
      {kControlTypeList, List, "", {50, 85, 70, 12}},
      {0, Label, "Status", {5, 105, 40, 8}},
      {kControlStatusLine, Label, "", {50, 105, 150, 8}},
      {kControlConvertButton, Button, "Co&nvert", {5, 125, 40, 14}},
      {kControlPlayButton, Button, "&Play", {85, 125, 35, 14}},
      {kControlCancelButton, Button, "&Cancel", {160, 125, 40, 14}},
  };
  const std::vector<QWidget*> controls = BuildDialogControls(this, table);
  pictureButton_ = ControlOf<QPushButton>(kControlPictureButton);
  pictureField_ = ControlOf<QLineEdit>(kControlPictureField);
  deltaButton_ = ControlOf<QPushButton>(kControlDeltaButton);
  outputField_ = ControlOf<QLineEdit>(kControlOutputField);
  formatField_ = ControlOf<QLineEdit>(kControlFormatField);
  firstField_ = ControlOf<QLineEdit>(kControlFirstField);
  lastField_ = ControlOf<QLineEdit>(kControlLastField);
  typeList_ = ControlOf<QComboBox>(kControlTypeList);
  statusLine_ = ControlOf<QLabel>(kControlStatusLine);
  convertButton_ = ControlOf<QPushButton>(kControlConvertButton);
  playButton_ = ControlOf<QPushButton>(kControlPlayButton);
  cancelButton_ = ControlOf<QPushButton>(kControlCancelButton);
  // A label's mnemonic leads to the control after it in the table.
  for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(controls[i]);
    if (label && label->text().contains(QLatin1Char('&'))) label->setBuddy(controls[i + 1]);
  }

  // Under the status line, while a run with a known range lasts.
  progress_ = std::make_unique<RunProgress>(this, QRect(50, 114, 150, 9));

  const QRect client = DialogUnitsToPixels(this, 6, 18, 204, 142);
  setFixedSize(client.size());
  move(client.topLeft());

  connect(pictureButton_, &QPushButton::clicked, this, [this] { ChooseConverterFile(true); });
  connect(deltaButton_, &QPushButton::clicked, this, [this] { ChooseConverterFile(false); });
  connect(convertButton_, &QPushButton::clicked, this, &ConverterDialog::Convert);
  connect(cancelButton_, &QPushButton::clicked, this, &ConverterDialog::CancelConversion);
  connect(playButton_, &QPushButton::clicked, this, &ConverterDialog::Play);
  // Picking a type is a choice as final as leaving a field.
  connect(typeList_, &QComboBox::activated, this, [this] { EnableConvert(); });

  for (QLineEdit* field : {pictureField_, outputField_, formatField_}) {
    NotifyOnFocusOut(field, [this] {
      if (!destroying_) EnableConvert();
    });
  }
  for (QLineEdit* field : {firstField_, lastField_}) {
    NotifyOnFocusOut(field, [this, field] {
      if (destroying_) return;
      EnableConvert();
      CheckNumericField(field);
    });
  }
}

Host* ConverterDialog::DialogHost() const { return host_.get(); }

QWidget* ConverterDialog::Control(int id) const {
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void ConverterDialog::EnableConvert() {
  bool ready = typeList_->currentIndex() >= 0;
  for (QLineEdit* field : {pictureField_, outputField_, formatField_, firstField_, lastField_}) {
    ready = ready && !field->text().isEmpty();
  }
  convertButton_->setEnabled(ready);
}

void ConverterDialog::SetConverterControls(bool enable) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{pictureField_, outputField_, formatField_, firstField_, lastField_, typeList_,
                                       pictureButton_, deltaButton_, convertButton_, playButton_}) {
    control->setEnabled(enable);
  }
  cancelButton_->setEnabled(!enable);
}

void ConverterDialog::ChooseConverterFile(bool picture) {
  OpenFileRequest request;
  request.owner = this;
  request.initialFilter = 1;
  if (picture) {
    request.title = kPictureChooserTitle;
    request.filters = PictureFileFilters();
    request.fileMustExist = true;
    request.initialFolder = pictureFolder_;
  } else {
    request.title = kDeltaChooserTitle;
    request.filters = {{"Delta files", "*.DLT"}, {"Other files", "*.*"}};
    request.fileMustExist = false;
    request.refuseReadOnly = true;
  }
  QLineEdit* field = picture ? pictureField_ : outputField_;
  // The chooser hands back at most 259 characters; a longer path would be
  // cut by the field and name another file, so it is not taken (as a
  // chooser whose buffer is too small gives nothing).
  const std::optional<OpenFileResult> chosen = ShowOpenFileDialog(request);
  if (chosen && chosen->path.size() <= kChosenPathLength) {
    if (picture) {
      TakePicture(chosen->path);
      // The next chooser starts in this picture's folder, also after a restart.
      const std::size_t slash = chosen->path.rfind('/');
      if (slash != std::string::npos) {
        pictureFolder_ = slash == 0 ? "/" : chosen->path.substr(0, slash);
        WritePictureFolderSetting(pictureFolder_);
      }
      return;
    }
    field->setText(FileNameText(chosen->path));
    EnableConvert();
  }
  if (picture) {
    // Also when nothing was chosen, as the field then gets its prefix back.
    const std::string text = FileNameBytes(field->text());
    const std::string prefix = StripPictureNumber(text);
    if (prefix != text) field->setText(FileNameText(prefix));
  }
}

void ConverterDialog::SetRun(const NumberedRun& run) {
  pictureField_->setText(FileNameText(run.prefix));
  formatField_->setText(FileNameText(run.format));
  firstField_->setText(QString::number(run.first));
  lastField_->setText(QString::number(run.last));
}

void ConverterDialog::TakePicture(const std::string& path) {
  // A picked picture also gives the name format and the range: its
  // number's width and extension, and the numbered run around it found in
  // its folder, so a run takes the pictures that are there.
  if (const std::optional<NumberedRun> found = FindNumberedRun(path)) {
    SetRun(*found);
  } else {
    pictureField_->setText(FileNameText(StripPictureNumber(path)));
  }
  EnableConvert();
}

bool ConverterDialog::TakeDropped(const std::string& path) {
  if (path.size() > kChosenPathLength) return false;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    const std::optional<NumberedRun> found = FindFirstNumberedRun(path);
    if (!found) return false;
    SetRun(*found);
    EnableConvert();
    return true;
  }
  if (!std::filesystem::is_regular_file(path, error) || !HasPictureExtension(path)) return false;
  TakePicture(path);
  return true;
}

namespace {

// What the dialog takes: one local file or folder.
bool OneLocalFile(const QDropEvent& event) {
  const QList<QUrl> urls = event.mimeData()->urls();
  return urls.size() == 1 && urls.front().isLocalFile();
}

}  // namespace

void ConverterDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Not while a run lasts.
  if (!converting_ && OneLocalFile(*event)) event->acceptProposedAction();
}

void ConverterDialog::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (converting_ || urls.size() != 1 || !urls.front().isLocalFile()) return;
  if (TakeDropped(FileNameBytes(urls.front().toLocalFile()))) event->acceptProposedAction();
}

bool ConverterDialog::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData()->hasUrls()) break;
      if (!converting_ && OneLocalFile(*drag)) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop:
      if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
      }
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

std::array<std::pair<int, QLineEdit*>, 5> ConverterDialog::OptionFields() const {
  return {{{kOptionName, pictureField_},
           {kOptionTo, outputField_},
           {kOptionFormat, formatField_},
           {kOptionFirstIndex, firstField_},
           {kOptionLastIndex, lastField_}}};
}

ConverterOptionTable ConverterDialog::FieldTexts() const {
  ConverterOptionTable fields = StartConverterOptions();
  for (const auto& [option, field] : OptionFields()) {
    fields[option].value = FileNameBytes(field->text());
    fields[option].set = true;
  }
  fields[kOptionDeltaType].value = std::to_string(typeList_->currentIndex() + 1);
  return fields;
}

void ConverterDialog::CheckNumericField(QLineEdit* field) {
  // The box itself takes the focus from the other number field; that field's
  // notice must not answer with a box of its own.
  if (checkingNumber_) return;
  if (IsNumericFieldText(field->text().toStdString())) return;
  checkingNumber_ = true;
  ReportError(run_, host_.get(), kInvalidNumericValue);
  field->setFocus();
  // The field deselects its text once the focus change that led here is
  // done; select it after that.
  PostCall(field, [field] { field->selectAll(); });
  checkingNumber_ = false;
}

void ConverterDialog::CancelConversion() {
  if (run_.running) {
    // The run waits for the answer.
    stepTimer_.stop();
    MessageRequest question{kCancelQuestion, kConverterCaption, MessageIcon::Question, MessageButtons::YesNo};
    const bool yes = ShowMessageBox(host_.get(), question) == AnswerYes;
    ResumeConversion();
    if (!yes) return;
  }
  RequestCancel(run_);
}

void ConverterDialog::ExitConverter() {
  if (run_.running) {
    stepTimer_.stop();
    MessageRequest question{kExitQuestion, kConverterCaption, MessageIcon::Question, MessageButtons::YesNo};
    const bool yes = ShowMessageBox(host_.get(), question) == AnswerYes;
    ResumeConversion();
    if (!yes) return;
  }
  RequestCancel(run_);
  done(0);
  // A run finishes the picture it was given and ends before the dialog goes.
  FinishConversion();
}

void ConverterDialog::reject() { ExitConverter(); }

ConversionParameters ConverterDialog::ReadConverterFields() const {
  auto text = [](const QLineEdit* field, int length) { return FileNameBytes(field->text().left(length)); };
  ConversionParameters parameters;
  parameters.picturePrefix = text(pictureField_, kConverterNameLength);
  parameters.outputName = text(outputField_, kConverterNameLength);
  parameters.nameFormat = text(formatField_, kConverterNameLength);
  parameters.firstIndex = ReadDecimal(text(firstField_, kNumberReadLength));
  parameters.lastIndex = ReadDecimal(text(lastField_, kNumberReadLength));
  parameters.outputKind = static_cast<OutputKind>(typeList_->currentIndex());
  parameters.askBeforeOverwrite = !run_.handOver;
  parameters.framesPerSecond = ReadFrameRateSetting();
  parameters.pictureLoad.targaOrigin = ReadTargaOriginSetting();
  return parameters;
}

void ConverterDialog::Convert() {
  if (converting_) return;
  run_.failed = false;
  const ConversionParameters parameters = ReadConverterFields();
  // The next start without arguments comes back to these fields; a
  // hand-over's fields are the renderer's.
  if (!run_.handOver) RememberConverterFields(FieldTexts());
  SetConverterControls(false);
  // The first picture, the file's header and the key frame come at once;
  // the later pictures one a turn, so Cancel and the close command stay live.
  converting_ = StartConversion(parameters, *observer_, run_);
  if (converting_) {
    progress_->Begin(KnownPictureCount(parameters));
    progress_->Set(PicturesTaken());
    stepTimer_.start();
  } else {
    ConversionEnded();
  }
}

void ConverterDialog::ConvertStep() {
  if (!converting_) return;
  if (StepConversion(*observer_, run_)) {
    progress_->Set(PicturesTaken());
    stepTimer_.start();
  } else {
    converting_ = false;
    ConversionEnded();
  }
}

long long ConverterDialog::KnownPictureCount(const ConversionParameters& parameters) const {
  // A last number past the pictures (the default 1000000) leaves the range
  // open: the run ends at the first picture missing.
  std::string last;
  std::error_code error;
  if (!BuildPictureName(parameters.picturePrefix, parameters.nameFormat, parameters.lastIndex, last) ||
      !std::filesystem::exists(last, error)) {
    return 0;
  }
  return std::abs(static_cast<long long>(parameters.lastIndex) - parameters.firstIndex) + 1;
}

long long ConverterDialog::PicturesTaken() const {
  // The run's next number counts the pictures taken from the first on.
  return (run_.currentIndex - run_.savedFirst) * run_.step;
}

void ConverterDialog::ResumeConversion() {
  if (converting_) stepTimer_.start();
}

void ConverterDialog::FinishConversion() {
  stepTimer_.stop();
  if (!converting_) return;
  while (StepConversion(*observer_, run_)) {
  }
  converting_ = false;
  ConversionEnded();
}

void ConverterDialog::ConversionEnded() {
  progress_->End();
  SetConverterControls(true);
  convertButton_->setFocus();
  if (run_.handOver) {
    done(0);
  } else {
    // Only a run that kept its file has something to play.
    playButton_->setEnabled(run_.outputKept);
  }
}

void ConverterDialog::Play() {
  WriteLastDelta(run_);
  LaunchPlayer();
}
