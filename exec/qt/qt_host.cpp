/*
 * Sends a host's messages to the Qt message box and tells the engine side which window has the
 * focus. Each query builds a new QtHost for that window; without one, the info goes back as it was
 * made.
 */
#include "exec/qt/qt_host.h"

#include <memory>

#include "exec/diagnostics.h"
#include "exec/qt/message_box.h"
#include "exec/qt/window_class.h"

QtHost::QtHost(QWidget* owner) : owner_(owner) {}

int QtHost::ShowMessage(const MessageRequest& request) { return ShowQtMessageBox(owner_.data(), request); }

void QtHost::SetStatus(const std::string&) {}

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
  Host& OwnerlessHost() override { return ownerless_; }

 private:
  QtHost ownerless_;
};

}  // namespace

void InstallQtServices() {
  // Static because its address is handed over and used after this call returns.
  static QtFocusWindowProvider focusProvider;
  SetFocusWindowProvider(&focusProvider);
}
