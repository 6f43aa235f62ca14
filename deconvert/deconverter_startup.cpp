#include "deconvert/deconverter_startup.h"

#include <QApplication>

#include <memory>

#include "deconvert/deconversion.h"
#include "deconvert/deconverter_dialog.h"
#include "deconvert/deconverter_options.h"
#include "exec/host.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/single_instance.h"

int DeconverterMain(int argc, char** argv) {
  // QApplication takes its own options (such as -platform) out of argv and
  // keeps a reference to argc; the rest reach the option table as raw bytes.
  QApplication application(argc, argv);
  InstallQtServices();

  // A deconverter already running only comes to the top; the arguments of
  // this start are not looked at.
  if (BringExistingInstanceToTop(kUnseqClass, kDeconverterTitle)) return 0;

  DeconvOptions options = DefaultDeconvOptions();
  if (!ReadDeconvArguments(options, argc, argv)) return 0;

  DeconverterDialog dialog(options);
  InstanceListener listener(kUnseqClass, kDeconverterTitle, &dialog);
  return dialog.exec();
}
