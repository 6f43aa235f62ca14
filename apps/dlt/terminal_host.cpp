/*
 * Turns message boxes into single lines on standard error and answers them at once, so nothing
 * waits for input. ShowMessage records the text, and unless messages are being collected it clears
 * the progress line before printing, so that the two do not share a screen line. The destructor
 * ends the progress line with its final figures.
 */
#include "apps/dlt/terminal_host.h"

#include <cstdio>
#include <system_error>
#include <utility>

namespace {

const char* AnswerName(int answer) {
  switch (answer) {
    case AnswerOk: return "OK";
    case AnswerCancel: return "Cancel";
    case AnswerRetry: return "Retry";
    case AnswerYes: return "Yes";
    case AnswerNo: return "No";
    default: return "none";
  }
}

}  // namespace

TerminalHost::TerminalHost(std::string command, bool quiet)
    : command_(std::move(command)), progress_(MakeProgressLine(quiet)) {}

TerminalHost::~TerminalHost() { FinishProgress(progress_); }

std::string MessageLine(const std::string& command, const MessageRequest& request, int answer) {
  std::string line = command;
  // Trims blanks and drops a part that is then empty, so the gap inside "\r\n" or a blank line
  // adds no stray ": ".
  auto add = [&line](std::string part) {
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.pop_back();
    std::size_t start = part.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    line += ": " + part.substr(start);
  };
  std::string part;
  for (char c : request.text) {
    if (c != '\n' && c != '\r') {
      part += c;
      continue;
    }
    // A line that led into the next one ends in its own ':' or '.', which
    // the joining ": " stands for.
    while (!part.empty() && part.back() == ' ') part.pop_back();
    // One closing mark is dropped, and only where a line break follows: "Cannot load a.bmp:\nBad
    // header." becomes "Cannot load a.bmp: Bad header." with its last full stop kept.
    if (!part.empty() && (part.back() == ':' || part.back() == '.')) part.pop_back();
    add(part);
    part.clear();
  }
  add(part);
  if (request.systemError != 0) add(std::generic_category().message(request.systemError));
  if (request.buttons != MessageButtons::Ok) line += std::string(" [") + AnswerName(answer) + "]";
  return line;
}

int TerminalHost::ShowMessage(const MessageRequest& request) {
  int answer = AnswerOk;
  switch (request.buttons) {
    case MessageButtons::Ok: answer = AnswerOk; break;
    case MessageButtons::OkCancel: answer = AnswerCancel; break;
    case MessageButtons::YesNo: answer = AnswerNo; break;
    case MessageButtons::RetryCancel: answer = AnswerCancel; break;
  }
  // The text is recorded whether or not it is also printed.
  messages_.push_back(request.text);
  if (collect_) return answer;
  ClearProgress(progress_);
  std::fprintf(stderr, "%s\n", MessageLine(command_, request, answer).c_str());
  std::fflush(stderr);
  return answer;
}
