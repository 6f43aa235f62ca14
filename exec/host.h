// The host seam: the few calls through which an engine run (conversion,
// deconversion, checked write's disk-full prompt, the report box) reaches
// whatever user interface drives it. The Qt dialogs implement it, tests
// implement it with scripted answers, and a command-line tool implements it
// on the terminal. Engines include this header and never a Qt header.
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
  // Replaces the text of the run's status line.
  virtual void SetStatus(const std::string& text) = 0;
  // Takes the next waiting user-interface message without waiting and
  // dispatches it. Returns true when one was dispatched, false when none
  // waited. Runs call it between frames so Cancel and close stay live.
  virtual bool PumpMessage() = 0;
  // Reads the text of one of the run's parameter fields, by its control
  // number, cut to maxLength characters.
  virtual std::string ReadField(int control, int maxLength) = 0;
};

// The program's main window (the converter's or deconverter's dialog) as the
// owner of prompts that do not belong to one run, such as the disk-full
// prompt of the checked write. Null when no window has been recorded; a
// prompt then cannot be shown and counts as Cancel.
void SetMainHost(Host* host);
Host* MainHost();

// Shows a message box owned by the window of `owner`, or, when owner is
// null, a box without an owner through the program's default host (set at
// start-up; the Qt programs set one that shows an ownerless box, tests set a
// scripted one). Gives AnswerNone when no host can show it.
int ShowMessageBox(Host* owner, const MessageRequest& request);
void SetDefaultHost(Host* host);
Host* DefaultHost();
