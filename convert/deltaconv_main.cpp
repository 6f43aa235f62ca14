// deltaconv: the converter. Turns a numbered picture sequence into a delta
// file or an FLI file through its dialog, or at once when the renderer has
// handed a sequence over through KXDELTA.INI.
#include <QApplication>

#include "convert/converter_startup.h"
#include "convert/converter_state.h"
#include "exec/qt/qt_host.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  InstallQtServices();
  ConverterState run;
  return ConverterMain(argc, argv, run);
}
