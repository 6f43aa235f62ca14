// The host seam for Qt windows, posted calls and the start-up call that
// installs the Qt services into the engine side.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>
#include <utility>

#include "exec/host.h"

// A Host whose boxes are owned by one widget's window (or by none when the
// widget is null or gone). Dialogs that show a status line derive from it and
// override SetStatus; by default the status is dropped. A program shows the
// boxes it has before any window (a wrong argument) through one with no
// owner.
class QtHost : public Host {
 public:
  explicit QtHost(QWidget* owner = nullptr);
  int ShowMessage(const MessageRequest& request) override;
  void SetStatus(const std::string& text) override;
  QWidget* Owner() const { return owner_; }

 private:
  QPointer<QWidget> owner_;
};

// Runs `call` after the current event has been handled (a queued call on
// `context`'s thread; dropped when `context` is destroyed first).
template <typename Call>
void PostCall(QObject* context, Call&& call) {
  QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
}

// Called once by each program after creating its QApplication: installs the
// focus-window provider the report box uses (its boxes owned by the focus
// window, or by none). Safe to call again.
void InstallQtServices();
