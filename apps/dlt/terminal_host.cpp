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
    : command_(std::move(command)), progress_(MakeProgressLine(quiet)) {
  // The checked write's disk-full prompt and ownerless boxes come here too.
  SetMainHost(this);
  SetDefaultHost(this);
}

TerminalHost::~TerminalHost() {
  FinishProgress(progress_);
  if (MainHost() == this) SetMainHost(nullptr);
  if (DefaultHost() == this) SetDefaultHost(nullptr);
}

std::string MessageLine(const std::string& command, const MessageRequest& request, int answer) {
  std::string line = command;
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
    case MessageButtons::YesNo: answer = yesQuestions_.count(request.text) ? AnswerYes : AnswerNo; break;
    case MessageButtons::RetryCancel: answer = AnswerCancel; break;
  }
  shown_.insert(request.text);
  messages_.push_back(request.text);
  if (collect_) return answer;
  // A question answered Yes by the user's own option is no news to the user.
  if (answer == AnswerYes) return answer;
  ClearProgress(progress_);
  std::fprintf(stderr, "%s\n", MessageLine(command_, request, answer).c_str());
  std::fflush(stderr);
  return answer;
}

void TerminalHost::SetStatus(const std::string& text) {
  if (statusObserver_) statusObserver_(text);
}

bool TerminalHost::PumpMessage() {
  if (pumpObserver_) pumpObserver_();
  return false;
}

std::string TerminalHost::ReadField(int control, int maxLength) {
  auto found = fields_.find(control);
  if (found == fields_.end()) return std::string();
  std::string text = found->second;
  if (maxLength >= 0 && text.size() > static_cast<std::size_t>(maxLength)) text.resize(maxLength);
  return text;
}

void TerminalHost::SetField(int control, std::string text) { fields_[control] = std::move(text); }

void TerminalHost::AnswerYesTo(std::string questionText) { yesQuestions_.insert(std::move(questionText)); }

bool TerminalHost::WasShown(const std::string& text) const { return shown_.count(text) != 0; }

void TerminalHost::OnStatus(std::function<void(const std::string&)> observer) { statusObserver_ = std::move(observer); }

void TerminalHost::OnPump(std::function<void()> observer) { pumpObserver_ = std::move(observer); }
