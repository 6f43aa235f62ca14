#include "exec/qt/qt_host.h"

#include <QAbstractEventDispatcher>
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
