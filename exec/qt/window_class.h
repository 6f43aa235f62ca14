// Window class names. A top-level window carries the class name it was
// created with (such as "AnivueClass") in the dynamic property
// "vorkWindowClass"; the report box caption and the single-instance lookup
// use it.
#pragma once

#include <string>

class QWidget;

inline constexpr const char* kWindowClassProperty = "vorkWindowClass";

void SetWindowClassName(QWidget* window, const std::string& className);
// The class name given with SetWindowClassName, or the Qt class name of the
// widget (such as "QDialog") when none was given.
std::string WindowClassName(const QWidget* window);

// The top-level window holding the widget with the keyboard focus, or the
// active window when no widget has the focus, or null.
QWidget* FocusWindow();
