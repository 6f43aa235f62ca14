/*
 * Records a run's cancel or failure in its flags and passes error text to a message box or the
 * run's observer.
 */
#include "convert/converter_state.h"

#include "convert/conversion_observer.h"
#include "exec/host.h"

// Changes flags only; `sink` and `output` are left as they are.
void RequestCancel(ConverterState& run) {
  run.failed = true;
  run.running = false;
}

void ShowConverterError(Host* owner, const std::string& text, int systemError) {
  MessageRequest request{text, kConverterCaption, MessageIcon::Error, MessageButtons::Ok};
  request.systemError = systemError;
  ShowMessageBox(owner, request);
}

void ReportError(ConverterState& run, Host* owner, const std::string& text, int systemError) {
  run.failed = true;
  ShowConverterError(owner, text, systemError);
}

// `failed` is already set when the observer is called; `running` is not cleared here.
void ReportError(ConverterState& run, ConversionObserver& observer, const std::string& text, int systemError,
                 ConversionTrouble trouble) {
  run.failed = true;
  ReportTo(observer, text, systemError, trouble);
}
