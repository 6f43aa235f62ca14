// Hosts for engine tests: message boxes answered from a script and kept,
// every status text kept, and the run's fields read from a map by control
// number. ScriptedHostOf fits any host interface; its user supplies the
// message pump and what else the interface asks for.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "exec/host.h"

template <typename HostInterface>
class ScriptedHostOf : public HostInterface {
 public:
  std::map<int, std::string> fields;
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
  std::string ReadField(int control, int maxLength) override {
    return fields[control].substr(0, static_cast<std::size_t>(maxLength));
  }

  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageRequest& request : shown) texts.push_back(request.text);
    return texts;
  }
};

// A plain host whose message pump never has a message waiting.
class ScriptedHost : public ScriptedHostOf<Host> {
 public:
  bool PumpMessage() override { return false; }
};
