// The one message box of the Qt programs: every box of every program comes
// through ShowQtMessageBox (directly or through a QtHost), so tests can answer
// it and read what it showed.
#pragma once

#include <functional>
#include <string>

#include "exec/host.h"

class QMessageBox;
class QString;
class QWidget;

// What a box shows: the request plus the default button and the owner.
struct MessageBoxShown {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  int defaultButton = AnswerOk;  // a MessageAnswer
  QWidget* owner = nullptr;      // null: no owner
};

// The default button of a button set: OK, Cancel (OK+Cancel), No (Yes+No),
// Retry (Retry+Cancel).
int DefaultButtonOf(MessageButtons buttons);

// Shows a modal QMessageBox with the text, the caption as window title (the
// box wide enough for the whole caption), the icon, the buttons and their default, owned by `owner` (or none); gives
// the button pressed as a MessageAnswer. Closing the box with Escape or the window's close button gives Cancel, No or
// OK as the set has it.
int ShowQtMessageBox(QWidget* owner, const MessageRequest& request);

// The width a window needs for the whole of `caption` in its title bar,
// with the window system's icon and buttons beside it.
int CaptionRoom(const QWidget& box, const QString& caption);
// Widens a box to CaptionRoom of its window title; its texts stay as they are.
void FitCaption(QMessageBox& box);

// A test installs an answerer: every box is then handed to it instead of
// being shown, and its return value is the button pressed.
using MessageBoxAnswerer = std::function<int(const MessageBoxShown&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);  // empty: real boxes

// Installs an answerer for the lifetime of the object, restoring the previous
// one afterwards.
class ScopedMessageBoxAnswerer {
 public:
  explicit ScopedMessageBoxAnswerer(MessageBoxAnswerer answerer);
  ~ScopedMessageBoxAnswerer();
  ScopedMessageBoxAnswerer(const ScopedMessageBoxAnswerer&) = delete;
  ScopedMessageBoxAnswerer& operator=(const ScopedMessageBoxAnswerer&) = delete;

 private:
  MessageBoxAnswerer previous_;
};
