#include "exec/qt/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include "exec/host.h"
#include "exec/qt/message_box.h"

namespace {

OpenFileAnswerer& Answerer() {
  static OpenFileAnswerer answerer;
  return answerer;
}

// Whether a file or folder can be written: the user may write it, and it is
// not marked read-only for everyone (no write bit at all), which is what the
// read-only attribute of the original platform meant, even for the superuser.
bool MayWrite(const QString& path) {
  QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::stat(name.constData(), &info) != 0) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(name.constData(), W_OK) == 0;
}

// True when the chosen file may be written: not read-only, and its folder
// takes new files (needed for a file that does not exist yet).
bool IsWritableChoice(const QString& path) {
  QFileInfo file(path);
  if (file.exists() && !MayWrite(path)) return false;
  return MayWrite(file.absolutePath());
}

// The Qt widget dialog: its filter matching ignores case, as the patterns
// ("*.DLT") of the programs require, on every desktop.
class OpenFileDialog : public QFileDialog {
 public:
  OpenFileDialog(const OpenFileRequest& request) : QFileDialog(request.owner), request_(request) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setAcceptMode(request.forOutput ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The program that writes says what becomes of a file that exists.
    if (request.forOutput) setOption(QFileDialog::DontConfirmOverwrite);
    setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setWindowTitle(QString::fromStdString(request.title));
    for (const FileFilter& filter : request.filters) filters_ << QString::fromStdString(QtNameFilter(filter));
    if (!filters_.isEmpty()) {
      setNameFilters(filters_);
      int initial = request.initialFilter;
      if (initial < 1 || initial > filters_.size()) initial = 1;
      selectNameFilter(filters_[initial - 1]);
    }
    QString folder = QString::fromStdString(request.initialFolder);
    setDirectory(folder.isEmpty() ? QDir::currentPath() : QDir(folder).absolutePath());
  }

  void accept() override {
    QStringList files = selectedFiles();
    if (request_.refuseReadOnly && !files.isEmpty() && !QFileInfo(files.front()).isDir() &&
        !IsWritableChoice(files.front())) {
      MessageRequest refusal;
      refusal.text = QDir::toNativeSeparators(files.front()).toStdString() + kReadOnlyText;
      refusal.caption = request_.title;
      refusal.icon = MessageIcon::Warning;
      refusal.buttons = MessageButtons::Ok;
      ShowQtMessageBox(this, refusal);
      return;
    }
    QFileDialog::accept();
  }

  // The chosen filter, 1-based. With the patterns hidden, the dialog names
  // a filter by its description alone.
  int ChosenFilterIndex() const {
    QString chosen = selectedNameFilter();
    for (std::size_t i = 0; i < request_.filters.size(); ++i) {
      if (chosen == filters_.value(static_cast<int>(i)) ||
          chosen == QString::fromStdString(request_.filters[i].description).trimmed())
        return static_cast<int>(i) + 1;
    }
    return 1;
  }

  static constexpr const char* kReadOnlyText =
      "\nThis file is read-only or its folder is write-protected.\nChoose another name.";

 private:
  OpenFileRequest request_;
  QStringList filters_;
};

}  // namespace

std::string QtNameFilter(const FileFilter& filter) {
  QString patterns = QString::fromStdString(filter.patterns);
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  return filter.description + " (" + patterns.simplified().toStdString() + ")";
}

std::optional<OpenFileResult> ShowOpenFileDialog(const OpenFileRequest& request) {
  if (Answerer()) return Answerer()(request);
  OpenFileDialog dialog(request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  OpenFileResult result;
  result.path = QFileInfo(files.front()).absoluteFilePath().toStdString();
  result.filterIndex = dialog.ChosenFilterIndex();
  return result;
}

void SetOpenFileAnswerer(OpenFileAnswerer answerer) { Answerer() = std::move(answerer); }

ScopedOpenFileAnswerer::ScopedOpenFileAnswerer(OpenFileAnswerer answerer) : previous_(std::move(Answerer())) {
  Answerer() = std::move(answerer);
}

ScopedOpenFileAnswerer::~ScopedOpenFileAnswerer() { Answerer() = std::move(previous_); }

std::vector<FileFilter> PictureFileFilters() {
  return {{"Bitmap files", "*.BMP;*.DIB;*.RLE"},
          {"IFF files", "*.IFF"},
          {"Targa files", "*.TGA"},
          {"PCX files", "*.PCX"},
          {"PNG files", "*.PNG"},
          {"Other files", "*.*"}};
}
