// A host for engine tests: message boxes answered from a script and kept,
// every status text kept.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "exec/host.h"

class ScriptedHost : public Host {
 public:
  std::deque<int> answers;  // given in turn; AnswerOk once they run out
  std::vector<MessageRequest> shown;
  std::vector<std::string> statuses;

  int ShowMessage(const MessageRequest& request) override {
    shown.push_back(request);
    if (answers.empty()) return AnswerOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }

  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageRequest& request : shown) texts.push_back(request.text);
    return texts;
  }
};
