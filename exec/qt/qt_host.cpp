#include "exec/qt/qt_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

#include "exec/diagnostics.h"
#include "exec/qt/message_box.h"
#include "exec/qt/window_class.h"

QtHost::QtHost(QWidget* owner) : owner_(owner) {}

int QtHost::ShowMessage(const MessageRequest& request) { return ShowQtMessageBox(owner_.data(), request); }

void QtHost::SetStatus(const std::string&) {}

bool QtHost::PumpMessage() { return PumpWaitingMessages(); }

std::string QtHost::ReadField(int, int) { return std::string(); }

bool PumpWaitingMessages() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  // Posted events left behind the one this pump runs inside (the window's
  // repaint request, posted just before the call that started a playback or
  // a run) are sent by the dispatcher only once something new wakes it, and
  // no new repaint request is posted while one waits: so the window would
  // show nothing new until the next input. They are sent here first.
  QCoreApplication::sendPostedEvents();
  // Without WaitForMoreEvents the dispatcher returns at once when nothing waits.
  return dispatcher->processEvents(QEventLoop::AllEvents);
}

namespace {

class QtFocusWindowProvider : public FocusWindowProvider {
 public:
  FocusWindowInfo FocusWindow() override {
    FocusWindowInfo info;
    if (QWidget* window = ::FocusWindow()) {
      info.className = WindowClassName(window);
      info.host = std::make_unique<QtHost>(window);
    }
    return info;
  }
};

}  // namespace

void InstallQtServices() {
  static QtHost ownerless;
  static QtFocusWindowProvider focusProvider;
  SetDefaultHost(&ownerless);
  SetFocusWindowProvider(&focusProvider);
}
