// For tests of the programs' entries, which make the program's application
// themselves, so their test program has none of its own. A watcher started
// with every application closes whatever window comes up, as a user
// answering it with its close command would, and notes its title; message
// boxes are answered and recorded through the services module, program
// starts recorded through the program-start hook.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exec/qt/program_start.h"
#include "tests/message_box_recorder.h"
#include "tests/temp_folder.h"

inline std::vector<std::string>& WindowsClosed() {
  static std::vector<std::string> titles;
  return titles;
}

// What a test looks at in a window before it is closed.
inline std::function<void(QWidget*)>& BeforeClosing() {
  static std::function<void(QWidget*)> look;
  return look;
}

inline void WatchWindows() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      WindowsClosed().push_back(window->windowTitle().toStdString());
      if (BeforeClosing()) BeforeClosing()(window);
      if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
      } else {
        window->close();
      }
    }
  });
  timer->start(20);
}

// Runs a program entry with the arguments as typed.
inline int RunEntry(int (*entry)(int, char**), std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return entry(static_cast<int>(arguments.size()), argv.data());
}

class ProgramEntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool watching = (qAddPreRoutine(WatchWindows), true);
    (void)watching;
  }
  void SetUp() override {
    WindowsClosed().clear();
    BeforeClosing() = nullptr;
    SetProgramStartHook([this](const std::string& program, const std::vector<std::string>&) {
      started.push_back(program);
      return true;
    });
  }
  void TearDown() override {
    SetProgramStartHook({});
    BeforeClosing() = nullptr;
  }

  TempFolder folder;
  ShortTempFolder runtime;
  ScopedEnv config{"XDG_CONFIG_HOME", (folder.path() / "config").c_str()};
  ScopedEnv runtimeFolder{"XDG_RUNTIME_DIR", runtime.c_str()};
  ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
  MessageBoxRecorder boxes;
  std::vector<std::string> started;
};
