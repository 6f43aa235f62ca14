// One widget application for a whole Qt test program, on the offscreen
// platform the test runner sets, with the Qt services installed: created
// before the first test and destroyed after the last.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "exec/qt/qt_host.h"

class QtTestApplication : public ::testing::Environment {
 public:
  // `programName` is the application's argv[0]. A program whose tests close
  // their last window and go on asks for quitOnLastWindowClosed false.
  explicit QtTestApplication(std::string programName, bool quitOnLastWindowClosed = true)
      : name_(std::move(programName)), quitOnLastWindowClosed_(quitOnLastWindowClosed) {}

  void SetUp() override {
    argv_[0] = name_.data();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    if (!quitOnLastWindowClosed_) QApplication::setQuitOnLastWindowClosed(false);
    InstallQtServices();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::string name_;
  bool quitOnLastWindowClosed_;
  // QApplication keeps references to both for its whole life.
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Registers the application with GoogleTest, which owns it from then on.
inline ::testing::Environment* AddQtTestApplication(std::string programName, bool quitOnLastWindowClosed = true) {
  return ::testing::AddGlobalTestEnvironment(
      std::make_unique<QtTestApplication>(std::move(programName), quitOnLastWindowClosed).release());
}
