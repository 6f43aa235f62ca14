// The one way the dialogs are built: controls made from a table of control
// number, kind, text and dialog-unit rectangle, in tab order; and the one
// conversion between file names (the bytes the file system takes) and the
// text a control shows.
#pragma once

#include <QRect>
#include <QString>

#include <span>
#include <string>
#include <vector>

class QLabel;
class QWidget;

enum class ControlKind { Button, Field, Label, List };

// One control. A control number of 0 leaves the control unnamed (a label);
// any other becomes its object name in decimal ("102"), so a test finds it.
struct ControlEntry {
  int id = 0;
  ControlKind kind = ControlKind::Label;
  const char* text = "";
  QRect units;  // x, y, width, height in dialog units
};

// Makes the controls of `dialog` in table order, which is their tab order,
// each placed from its dialog-unit rectangle by the dialog's font: buttons
// (QPushButton, no auto-default: Enter is the default button's alone),
// fields (QLineEdit), labels (QLabel, plain text) and lists (QComboBox, at
// least as high as it needs). Gives them in table order.
std::vector<QWidget*> BuildDialogControls(QWidget* dialog, std::span<const ControlEntry> table);

// A file name as a control shows it, and a control's text as a file name.
QString FileNameText(const std::string& name);
std::string FileNameBytes(const QString& text);

// Shows `text` on the one-line status label `line`. In a text wider than
// the label the folders of its path are cut in their middle, so that the
// path's start and the file's name with what follows it (the frames and
// bytes so far) still show, or, where even those do not fit, the text's
// start gives way. A text without a path is cut in its middle. The whole
// text is then the label's tooltip.
void ShowStatusText(QLabel* line, const QString& text);
