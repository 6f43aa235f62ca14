#include "exec/qt/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace {

MessageBoxAnswerer& Answerer() {
  static MessageBoxAnswerer answerer;
  return answerer;
}

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton QtButton(int answer) {
  switch (answer) {
    case AnswerOk: return QMessageBox::Ok;
    case AnswerCancel: return QMessageBox::Cancel;
    case AnswerRetry: return QMessageBox::Retry;
    case AnswerYes: return QMessageBox::Yes;
    case AnswerNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

int AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Cancel: return AnswerCancel;
    case QMessageBox::Retry: return AnswerRetry;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerNone;
  }
}

// The buttons of a set in their order on the box, and the one that Escape
// or closing the box gives.
struct ButtonSet {
  int first;
  int second;  // AnswerNone for a single button
  int escape;
};

ButtonSet ButtonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return {AnswerOk, AnswerNone, AnswerOk};
    case MessageButtons::OkCancel: return {AnswerOk, AnswerCancel, AnswerCancel};
    case MessageButtons::YesNo: return {AnswerYes, AnswerNo, AnswerNo};
    case MessageButtons::RetryCancel: return {AnswerRetry, AnswerCancel, AnswerCancel};
  }
  return {AnswerOk, AnswerNone, AnswerOk};
}

}  // namespace

int CaptionRoom(const QWidget& box, const QString& caption) {
  // The window system draws the caption, mostly in a bold face of the
  // desktop's font, beside the window's icon and its buttons (close,
  // and on some desktops minimise and maximise): room for four of them.
  QFont font = box.font();
  font.setBold(true);
  const int titleBar =
      std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box), QFontMetrics(font).height() + 4);
  return QFontMetrics(font).horizontalAdvance(caption) + 4 * titleBar + 16;
}

void FitCaption(QMessageBox& box) {
  // The box sizes itself to its text and buttons, and would cut a longer
  // caption; a spacer across its whole width holds it open for the caption.
  const int room = CaptionRoom(box, box.windowTitle());
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) {
    box.setMinimumWidth(room);
    return;
  }
  grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                std::max(1, grid->columnCount()));
}

int DefaultButtonOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return AnswerOk;
    case MessageButtons::OkCancel: return AnswerCancel;
    case MessageButtons::YesNo: return AnswerNo;
    case MessageButtons::RetryCancel: return AnswerRetry;
  }
  return AnswerOk;
}

int ShowQtMessageBox(QWidget* owner, const MessageRequest& request) {
  MessageBoxShown shown;
  shown.text = request.text;
  shown.caption = request.caption;
  shown.icon = request.icon;
  shown.buttons = request.buttons;
  shown.defaultButton = DefaultButtonOf(request.buttons);
  shown.owner = owner;
  if (Answerer()) return Answerer()(shown);

  // Without a widget application no box can be shown.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return AnswerNone;

  ButtonSet set = ButtonsOf(request.buttons);
  QMessageBox::StandardButtons buttons = QtButton(set.first);
  if (set.second != AnswerNone) buttons |= QtButton(set.second);
  QMessageBox box(QtIcon(request.icon), QString::fromStdString(request.caption), QString::fromStdString(request.text),
                  buttons, owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QtButton(shown.defaultButton));
  box.setEscapeButton(QtButton(set.escape));
  FitCaption(box);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (!clicked) return set.escape;
  return AnswerOf(box.standardButton(clicked));
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

ScopedMessageBoxAnswerer::ScopedMessageBoxAnswerer(MessageBoxAnswerer answerer) : previous_(std::move(Answerer())) {
  Answerer() = std::move(answerer);
}

ScopedMessageBoxAnswerer::~ScopedMessageBoxAnswerer() { Answerer() = std::move(previous_); }
