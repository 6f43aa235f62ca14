/*
 * Starts a program detached, unless a hook is installed: the hook is asked first and so receives
 * even an empty program name, which is otherwise refused.
 */
#include "exec/qt/program_start.h"

#include <QProcess>
#include <QStringList>

namespace {
ProgramStartHook& Hook() {
  static ProgramStartHook hook;
  return hook;
}
}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  if (Hook()) return Hook()(program, arguments);
  if (program.empty()) return false;
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  return QProcess::startDetached(QString::fromStdString(program), list);
}

void SetProgramStartHook(ProgramStartHook hook) { Hook() = std::move(hook); }
