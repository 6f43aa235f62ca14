#include "convert/converter_state.h"

#include "exec/host.h"

ConverterState& ConverterRun() {
  static ConverterState state;
  return state;
}

void ReportError(Host* owner, const std::string& text, int systemError) {
  ConverterRun().failed = true;
  MessageRequest request{text, kConverterCaption, MessageIcon::Error, MessageButtons::Ok};
  request.systemError = systemError;
  ShowMessageBox(owner, request);
}
