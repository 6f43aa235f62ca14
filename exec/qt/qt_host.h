// The host seam for Qt windows, the message pump, posted calls and the
// start-up call that installs the Qt services into the engine side.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>
#include <utility>

#include "exec/host.h"

// A Host whose boxes are owned by one widget's window (or by none when the
// widget is null or gone). Dialogs that show a status line or have parameter
// fields derive from it and override SetStatus and ReadField; by default the
// status is dropped and fields read as "".
class QtHost : public Host {
 public:
  explicit QtHost(QWidget* owner = nullptr);
  int ShowMessage(const MessageRequest& request) override;
  void SetStatus(const std::string& text) override;
  bool PumpMessage() override;
  std::string ReadField(int control, int maxLength) override;
  QWidget* Owner() const { return owner_; }

 private:
  QPointer<QWidget> owner_;
};

// Dispatches what waits in the event queue (posted calls, window-system
// events, timers that are due) without waiting; true when anything was
// dispatched, false when nothing waited.
bool PumpWaitingMessages();

// Runs `call` after the current event has been handled (a queued call on
// `context`'s thread; dropped when `context` is destroyed first).
template <typename Call>
void PostCall(QObject* context, Call&& call) {
  QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
}

// Called once by each program after creating its QApplication: installs the
// default host (ownerless boxes) and the focus-window provider the report
// box uses. Safe to call again.
void InstallQtServices();
