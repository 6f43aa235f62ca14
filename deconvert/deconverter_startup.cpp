#include "deconvert/deconverter_startup.h"

#include <memory>

#include "deconvert/deconversion.h"
#include "deconvert/deconverter_dialog.h"
#include "deconvert/deconverter_options.h"
#include "exec/host.h"
#include "exec/qt/program_application.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/single_instance.h"

int DeconverterMain(int argc, char** argv) {
  // The arguments reach the option table as typed, raw bytes.
  ProgramApplication application(argc, argv);

  // A deconverter already running only comes to the top; the arguments of
  // this start are not looked at.
  if (BringExistingInstanceToTop(kUnseqClass, kDeconverterTitle)) return 0;

  DeconvOptions options = DefaultDeconvOptions();
  QtHost ownerless;  // no window yet to own the box of a wrong argument
  if (!ReadDeconvArguments(options, argc, argv, ownerless)) return 0;

  DeconverterDialog dialog(options);
  InstanceListener listener(kUnseqClass, kDeconverterTitle, &dialog);
  return dialog.exec();
}
