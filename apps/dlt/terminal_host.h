// The host seam on a terminal: every message box becomes one line on
// standard error, prefixed with the program and command ("dlt pack: ");
// a question is answered with the safe answer (No, Cancel), so a run never
// waits for a person (a command's own options answer its run's questions
// through the run's observer). The status line is not shown: a command
// follows its run through the run's observer.
#pragma once

#include <string>
#include <vector>

#include "apps/dlt/progress_line.h"
#include "exec/host.h"

class TerminalHost : public Host {
 public:
  // `command` names the command in every message line ("dlt pack").
  TerminalHost(std::string command, bool quiet);
  ~TerminalHost() override;

  int ShowMessage(const MessageRequest& request) override;
  void SetStatus(const std::string&) override {}

  // Keeps messages instead of printing them, for commands that report
  // problems in their own words; they are in Messages() in order.
  void Collect(bool collect) { collect_ = collect; }
  const std::vector<std::string>& Messages() const { return messages_; }

  ProgressLine& Progress() { return progress_; }

 private:
  std::string command_;
  ProgressLine progress_;
  bool collect_ = false;
  std::vector<std::string> messages_;
};

// The one line that a message box becomes, as command-line programs word
// their messages: "dlt pack: Cannot load f000.bmp: No such file or
// directory". The command comes first; the caption, a window title, is left
// out; the lines of the text are joined with ": " (a line's own closing ':'
// or '.' dropped before the next); the system's reason follows where the
// box carries one; a question ends with the answer given ("[No]").
std::string MessageLine(const std::string& command, const MessageRequest& request, int answer);
