// Hosts for fuzz targets and benchmarks: every message box answered OK and
// nothing kept (a fuzz run shows millions), the run's fields read from a
// map by control number, never a message waiting in the pump.
// QuietHostOf fits any host interface; its user adds what else the
// interface asks for.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "exec/host.h"

template <typename HostInterface>
class QuietHostOf : public HostInterface {
 public:
  std::map<int, std::string> fields;

  int ShowMessage(const MessageRequest&) override { return AnswerOk; }
  void SetStatus(const std::string&) override {}
  bool PumpMessage() override { return false; }
  std::string ReadField(int control, int maxLength) override {
    return fields[control].substr(0, static_cast<std::size_t>(maxLength));
  }
};

using QuietHost = QuietHostOf<Host>;
