/*
 * Carries a conversion from start-up to exit: settings or arguments fill the option table, the
 * dialog runs the conversion, and the flags left in the run decide what is recorded, deleted or
 * started afterwards.
 */
#include "convert/converter_startup.h"

#include "convert/converter_dialog.h"
#include "convert/converter_options.h"
#include "convert/converter_state.h"
#include "exec/host.h"
#include "exec/qt/program_application.h"
#include "exec/qt/qt_host.h"

int ConverterMain(int argc, char** argv, ConverterState& run) {
  ConverterOptionTable options = StartConverterOptions();
  // Boxes before and after the dialog have no owner.
  QtHost ownerless;
  if (argc <= 1) {
    ReadHandOverSettings(options, run);
    if (!run.handOver) RestoreConverterFields(options);
  } else {
    for (int i = 1; i < argc; ++i) {
      if (!MatchOption(options, argv[i])) ReportError(run, &ownerless, kInvalidOptionMessage);
    }
  }

  int result = 0;
  {
    // The block destroys the dialog before the run's flags are read, since its going away can
    // still end a conversion.
    ConverterDialog dialog(run, options);
    result = dialog.exec();
  }

  if (!run.failed && run.outputKept) WriteLastDelta(run);
  if (!run.handOver) return result;

  bool remove = !run.failed;
  if (run.failed) {
    MessageRequest question;
    question.text = kDeleteQuestion;
    question.caption = kConverterCaption;
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::OkCancel;
    remove = ShowMessageBox(&ownerless, question) == AnswerOk;
  }
  // The dialog took the table as const, so the range is the one handed over: 0 and 9 delete
  // pictures 0 to 9, whatever the fields held later.
  if (remove) DeleteHandedOverPictures(options, run);
  if (!run.failed) LaunchPlayer();
  return result;
}

int DeltaconvMain(int argc, char** argv) {
  ProgramApplication application(argc, argv);
  ConverterState run;
  return ConverterMain(argc, argv, run);
}
