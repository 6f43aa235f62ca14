// A host for fuzz targets and benchmarks: every message box answered OK
// and nothing kept (a fuzz run shows millions).
#pragma once

#include <string>

#include "exec/host.h"

class QuietHost : public Host {
 public:
  int ShowMessage(const MessageRequest&) override { return AnswerOk; }
  void SetStatus(const std::string&) override {}
};
