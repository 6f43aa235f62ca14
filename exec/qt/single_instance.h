// Single instance: the window search by class name and title. The first
// instance listens on a per-user local socket named from both; a second
// start connects and asks it to bring its window to the top.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QLocalServer;

// The socket name for a class name and title: inside $XDG_RUNTIME_DIR when
// set, else in the temporary folder with the user id in the name.
std::string InstanceSocketName(const std::string& className, const std::string& title);

// For the second start: when a window of that class and title runs, asks it
// to come to the top and gives true (the caller then exits 0); false when no
// such window runs.
bool BringExistingInstanceToTop(const std::string& className, const std::string& title);

// Owned by the first instance: answers BringExistingInstanceToTop by
// raising and activating `window` (restoring it when minimised).
class InstanceListener : public QObject {
 public:
  InstanceListener(const std::string& className, const std::string& title, QWidget* window, QObject* parent = nullptr);
  ~InstanceListener() override;
  bool IsListening() const;
  void SetWindow(QWidget* window) { window_ = window; }

 private:
  void AnswerConnection();
  QLocalServer* server_ = nullptr;  // child of this object
  QPointer<QWidget> window_;
};
