// The host seam on a terminal: every message box becomes one line on
// standard error, prefixed with the program and command ("dlt pack: ");
// a question is answered by the
// command's option when it has one for that question, and otherwise with the
// safe answer (No, Cancel), so a run never waits for a person. Parameter
// fields are filled by the command before the run; the status line feeds the
// progress line.
#pragma once

#include <functional>
#include <map>
#include <set>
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
  void SetStatus(const std::string& text) override;
  bool PumpMessage() override;
  std::string ReadField(int control, int maxLength) override;

  // The text that ReadField gives for a control number.
  void SetField(int control, std::string text);
  // A question (by its exact text) that the command's option answers Yes.
  void AnswerYesTo(std::string questionText);
  // Whether a box with this exact text was shown during the run.
  bool WasShown(const std::string& text) const;
  // Called with every status text; the command turns it into progress.
  void OnStatus(std::function<void(const std::string&)> observer);
  // Called at every pump; a command uses it to pass on an interrupt.
  void OnPump(std::function<void()> observer);

  // Keeps messages instead of printing them, for commands that report
  // problems in their own words; they are in Messages() in order.
  void Collect(bool collect) { collect_ = collect; }
  const std::vector<std::string>& Messages() const { return messages_; }

  ProgressLine& Progress() { return progress_; }

 private:
  std::string command_;
  ProgressLine progress_;
  std::map<int, std::string> fields_;
  std::set<std::string> yesQuestions_;
  std::set<std::string> shown_;
  std::function<void(const std::string&)> statusObserver_;
  std::function<void()> pumpObserver_;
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
