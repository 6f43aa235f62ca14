// The application object of each program. Qt would take its own options
// (-platform, -style, -reverse, ...) out of the argument list it is given
// and act on them; the command line is the program's alone, so Qt is given
// the program's name only and takes its settings from the environment
// (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, DISPLAY, ...). The program reads its
// arguments as the user typed them.
#pragma once

#include <QApplication>

class ProgramApplication {
 public:
  // Makes the application and installs the Qt services; argv stays
  // untouched.
  ProgramApplication(int argc, char** argv);
  ProgramApplication(const ProgramApplication&) = delete;
  ProgramApplication& operator=(const ProgramApplication&) = delete;

 private:
  // QApplication keeps references to the count and the list for its life,
  // so both are members declared before it.
  int count_;
  char* arguments_[2];
  QApplication application_;
};
