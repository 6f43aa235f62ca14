#include "player/player_startup.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "exec/fs_services.h"
#include "exec/profile.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/single_instance.h"
#include "player/player_state.h"
#include "player/player_window.h"

namespace {

// The usual decimal conversion: leading blanks, an optional sign, digits;
// no digits give 0. Values beyond 32 bits are held at the limit.
std::int32_t DecimalValue(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

bool CanOpenForReading(const std::string& fileName) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// "-" alone is an option without a letter, and is ignored.
bool IsOption(const std::string& argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/' || argument.size() < 2) return false;
  return argument.find('/', 1) == std::string::npos && !PathExists(argument);
}

// The folder part of a chosen path: everything before its last separator;
// a file straight in the root folder has the root as its folder.
std::string FolderPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

PlayerSettings& ChooserSettings() {
  static PlayerSettings settings;
  return settings;
}

void ReadPlayerSettings() {
  PlayerSettings& settings = ChooserSettings();
  settings.fileType = DecimalValue(GetProfileString(kSettingsFile, kPlayerSection, "FileType", "1", 10).c_str());
  settings.curDir = GetProfileString(kSettingsFile, kPlayerSection, "CurrentDir", ".", 260);
}

void ParsePlayerArguments(const std::vector<std::string>& arguments) {
  PlayerState& state = Player();
  for (const std::string& argument : arguments) {
    if (!IsOption(argument)) {
      state.fileName = argument;
      continue;
    }
    const char letter = argument.size() > 1 ? argument[1] : '\0';
    switch (std::tolower(static_cast<unsigned char>(letter))) {
      case 'p': state.autoPlay = 1; break;
      case 'r': {
        std::int32_t passes = DecimalValue(argument.c_str() + 2);
        state.passCount = passes > 0 ? passes - 1 : 0;
        break;
      }
      case 'w': state.waitCount = DecimalValue(argument.c_str() + 2); break;
      default: break;
    }
  }
}

DeltaFileDialog::DeltaFileDialog(QWidget* owner) : QDialog(owner) {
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

  const std::string& fileName = Player().fileName;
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
  Player().fileName = fileField_->text().toStdString();
  accept();
}

void DeltaFileDialog::Browse() {
  if (ChooseDeltaFile(this)) {
    browseButton_->setDefault(false);
    okButton_->setDefault(true);
    okButton_->setFocus();
  }
}

int RunDeltaFileDialog(QWidget* owner) {
  DeltaFileDialog dialog(owner);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

int ChooseDeltaFile(DeltaFileDialog* dialog) {
  PlayerSettings& settings = ChooserSettings();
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

std::unique_ptr<PlayerWindow> StartPlayerWindow(const std::vector<std::string>& arguments, int* exitCode) {
  PlayerState& state = Player();
  *exitCode = 0;
  bool askDialog = true;
  ParsePlayerArguments(arguments);
  if (!state.fileName.empty()) askDialog = false;
  ReadPlayerSettings();
  if (state.fileName.empty()) {
    std::string lastDelta = GetProfileString(kSettingsFile, kConverterSection, "LastDelta", "", 260);
    // A name written on Windows opens here with its separators turned.
    if (!lastDelta.empty() && !CanOpenForReading(lastDelta)) {
      std::string turned = BackslashesToSlashes(lastDelta);
      if (CanOpenForReading(turned)) lastDelta = turned;
    }
    state.fileName = lastDelta;
    if (!state.fileName.empty()) {
      if (CanOpenForReading(state.fileName)) {
        if (state.autoPlay) askDialog = false;
      } else {
        state.fileName.clear();
        askDialog = true;
      }
    }
  }
  if (askDialog && !RunDeltaFileDialog(nullptr)) return nullptr;

  auto window = std::make_unique<PlayerWindow>();
  if (!window->Create()) {
    ShowPlayerMessage(nullptr, kWindowCreationFailed, MessageIcon::Error);
    return nullptr;
  }
  window->show();
  return window;
}

int StartPlayer(const std::vector<std::string>& arguments) {
  int exitCode = 0;
  std::unique_ptr<PlayerWindow> window = StartPlayerWindow(arguments, &exitCode);
  if (!window) return exitCode;
  if (window->IsDestroyed()) return 0;
  return QApplication::exec();
}

int AnivueMain(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  InstallQtServices();
  if (BringExistingInstanceToTop(kPlayerWindowClass, kPlayerCaption)) return 0;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return StartPlayer(arguments);
}
