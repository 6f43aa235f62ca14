/*
 * Keeps a window's class name in a dynamic property of the widget, so no widget subclass is
 * needed, and finds the window that has the focus.
 */
#include "exec/qt/window_class.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

void SetWindowClassName(QWidget* window, const std::string& className) {
  if (window) window->setProperty(kWindowClassProperty, QString::fromStdString(className));
}

std::string WindowClassName(const QWidget* window) {
  if (!window) return std::string();
  QVariant name = window->property(kWindowClassProperty);
  if (name.isValid()) return name.toString().toStdString();
  return window->metaObject()->className();
}

QWidget* FocusWindow() {
  // Without a QApplication there are no widgets to ask, so the answer is null.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* focus = QApplication::focusWidget()) return focus->window();
  return QApplication::activeWindow();
}
