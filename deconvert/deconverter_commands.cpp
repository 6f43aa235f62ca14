/*
 * Turns field texts into run parameters and run messages into boxes, and lets the user stop a run.
 * Stopping only clears the shared deconverting flag; the run stays under way until its next step
 * ends it.
 */
#include "deconvert/deconverter_commands.h"

namespace {

MessageRequest CancelQuestion() {
  return {kTextCancelQuestion, kDeconverterTitle, MessageIcon::Question, MessageButtons::YesNo};
}

}  // namespace

DeconvParameters ReadRunFields(const DeconvFieldReader& readField) {
  DeconvParameters parameters;
  parameters.outputPrefix = readField(DeconvField::Picture, kDeconvNameLength);
  parameters.deltaFileName = readField(DeconvField::Deltafile, kDeconvNameLength);
  // Read well past the 17 characters allowed, so a 20-character format reaches CheckNameFormat
  // whole and is refused, not cut.
  parameters.nameFormat = readField(DeconvField::Format, kDeconvNameLength);
  // Nine digits give at most 999999999, which fits an int.
  parameters.from = DecimalFieldValue(readField(DeconvField::From, kNumericFieldLength));
  parameters.to = DecimalFieldValue(readField(DeconvField::To, kNumericFieldLength));
  return parameters;
}

MessageRequest DeconverterMessageBox(const DeconvMessage& message) {
  MessageRequest request{message.text, kDeconverterTitle,
                         message.kind == DeconvMessageKind::Error ? MessageIcon::Error : MessageIcon::None,
                         MessageButtons::Ok};
  request.systemError = message.systemError;
  return request;
}

void CancelDeconversion(DeconverterWindow& window, DeconverterState& state) {
  if (!state.deconverting) return;
  if (window.Ask(CancelQuestion()) == AnswerYes) {
    StopDeconversion(state);
    window.ShowStatus(kStatusCancelled);
  }
}

int CloseDeconverter(DeconverterWindow& window, DeconverterState& state) {
  // Only No keeps the dialog open here, whereas CancelDeconversion stops the run only on Yes.
  if (state.deconverting && window.Ask(CancelQuestion()) == AnswerNo) return 0;
  StopDeconversion(state);
  return 1;
}
