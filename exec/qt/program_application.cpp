/*
 * Gives QApplication a one-entry argument list, its name empty when argv has none, then installs
 * the services.
 */
#include "exec/qt/program_application.h"

#include "exec/qt/qt_host.h"

namespace {
char kEmptyName[] = "";
}  // namespace

ProgramApplication::ProgramApplication(int argc, char** argv)
    : count_(1), arguments_{argc > 0 && argv[0] ? argv[0] : kEmptyName, nullptr}, application_(count_, arguments_) {
  InstallQtServices();
}
