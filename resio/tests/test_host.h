// A host for engine tests: answers message boxes from a script and keeps
// every request it was shown.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "exec/host.h"

class ScriptedHost : public Host {
 public:
  std::deque<int> answers;  // given in turn; AnswerOk once they run out
  std::vector<MessageRequest> shown;

  int ShowMessage(const MessageRequest& request) override {
    shown.push_back(request);
    if (answers.empty()) return AnswerOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void SetStatus(const std::string&) override {}
  bool PumpMessage() override { return false; }
  std::string ReadField(int, int) override { return {}; }
};
