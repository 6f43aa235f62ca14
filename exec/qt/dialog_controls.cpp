#include "exec/qt/dialog_controls.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "exec/qt/dialog_units.h"

std::vector<QWidget*> BuildDialogControls(QWidget* dialog, std::span<const ControlEntry> table) {
  std::vector<QWidget*> controls;
  controls.reserve(table.size());
  for (const ControlEntry& entry : table) {
    const QString text = QString::fromUtf8(entry.text);
    QRect area =
        DialogUnitsToPixels(dialog, entry.units.x(), entry.units.y(), entry.units.width(), entry.units.height());
    QWidget* control = nullptr;
    switch (entry.kind) {
      case ControlKind::Button: {
        auto* button = new QPushButton(text, dialog);
        button->setAutoDefault(false);
        control = button;
        break;
      }
      case ControlKind::Field: control = new QLineEdit(text, dialog); break;
      case ControlKind::Label: {
        auto* label = new QLabel(text, dialog);
        label->setTextFormat(Qt::PlainText);
        control = label;
        break;
      }
      case ControlKind::List: {
        auto* list = new QComboBox(dialog);
        area.setHeight(std::max(area.height(), list->sizeHint().height()));
        control = list;
        break;
      }
    }
    if (entry.id != 0) control->setObjectName(QString::number(entry.id));
    control->setGeometry(area);
    controls.push_back(control);
  }
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (control->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  return controls;
}

QString FileNameText(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string FileNameBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }
