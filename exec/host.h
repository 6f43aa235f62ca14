// The host seam: the owner of the message boxes a caller shows and of the
// status line it writes. Whoever drives an engine hands it its host: the Qt
// dialogs and windows a host owned by their window, the programs at start an
// ownerless one, tests a scripted one, and a command-line tool one on the
// terminal. There is no host of the program as a whole. Engines include this
// header and never a Qt header.
#pragma once

#include <string>

enum class MessageIcon { None, Error, Question, Warning, Information };

// The four button sets of a message box. The default button is the first of
// each pair except for OK+Cancel (Cancel) and Yes+No (No), as on the desktop
// the programs were designed for.
enum class MessageButtons { Ok, OkCancel, YesNo, RetryCancel };

// What a message box gives back: the button pressed, or AnswerNone when no
// box could be shown. The numbers are the classic dialog result codes.
enum MessageAnswer {
  AnswerNone = 0,
  AnswerOk = 1,
  AnswerCancel = 2,
  AnswerRetry = 4,
  AnswerYes = 6,
  AnswerNo = 7,
};

struct MessageRequest {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  // The errno of the system call whose failure the box reports, 0 when the
  // failure was none of the system's. A box shows only its text; a host on
  // a terminal adds the system's reason to it.
  int systemError = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Shows a modal message box owned by the host's window and returns the
  // button pressed (a MessageAnswer).
  virtual int ShowMessage(const MessageRequest& request) = 0;
  // Replaces the text of the status line.
  virtual void SetStatus(const std::string& text) = 0;
};

// Shows a message box through `owner`. Gives AnswerNone when owner is null:
// with no one to show it to, a question counts as not answered.
int ShowMessageBox(Host* owner, const MessageRequest& request);
