#include "convert/converter_state.h"

#include "exec/host.h"

ConverterState& ConverterRun() {
  static ConverterState state;
  return state;
}

void ReportError(Host* owner, const std::string& text) {
  ConverterRun().failed = true;
  ShowMessageBox(owner, {text, kConverterCaption, MessageIcon::Error, MessageButtons::Ok});
}
