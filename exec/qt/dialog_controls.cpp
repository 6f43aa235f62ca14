/*
 * Turns a table of entries into child widgets, converts file names between bytes and text, and
 * fits a status text to its label. Building takes two passes: the first creates, names and places
 * the controls, the second links their tab order. The dialog owns the widgets as their parent; the
 * returned vector only points at them, its indexes matching the table rows.
 */
#include "exec/qt/dialog_controls.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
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
        // The larger height wins: a 20-pixel rectangle with a size hint of 26 becomes 26 high.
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
    // Controls without focus, such as labels, are stepped over, so the chain links the focusable
    // ones on either side.
    if (control->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  return controls;
}

QString FileNameText(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string FileNameBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

void ShowStatusText(QLabel* line, const QString& text) {
  const QFontMetrics metrics = line->fontMetrics();
  const int room = line->contentsRect().width();
  QString shown = text;
  if (metrics.horizontalAdvance(text) > room) {
    // In a path the folders give way first, cut in their middle; the file's
    // name and what follows it stay whole while they fit, else the text
    // keeps its end. A text without a path is cut in its middle.
    const qsizetype slash = text.lastIndexOf('/');
    // With the only slash at index 0 there are no folders to cut, so "/name" is handled like a
    // text without a path.
    if (slash <= 0) {
      shown = metrics.elidedText(text, Qt::ElideMiddle, room);
    } else {
      // The tail keeps its slash: "/a/b/c.flc 3" splits at index 4 into "/a/b" and "/c.flc 3".
      const QString tail = text.mid(slash);
      const QString folders =
          metrics.elidedText(text.left(slash), Qt::ElideMiddle, room - metrics.horizontalAdvance(tail));
      shown = folders.isEmpty() ? QString() : folders + tail;
      if (shown.isEmpty() || metrics.horizontalAdvance(shown) > room) {
        shown = metrics.elidedText(text, Qt::ElideLeft, room);
      }
    }
  }
  line->setText(shown);
  // An empty tooltip clears the one an earlier, longer text may have left.
  line->setToolTip(shown == text ? QString() : text);
}
