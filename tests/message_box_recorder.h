// Answers every message box a Qt test raises, for as long as it lives:
// records each box, answers from a script (OK once it runs out), and lets a
// test act while the box would be up.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "exec/qt/message_box.h"

struct MessageBoxRecorder {
  std::vector<MessageBoxShown> shown;
  std::deque<int> answers;
  std::function<void(const MessageBoxShown&)> onBox;
  ScopedMessageBoxAnswerer answerer{[this](const MessageBoxShown& box) {
    shown.push_back(box);
    if (onBox) onBox(box);
    if (answers.empty()) return static_cast<int>(AnswerOk);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }};
};
