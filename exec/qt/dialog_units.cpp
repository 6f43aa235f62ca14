/*
 * Converts dialog units to pixels from the measurements of a font, and reports when a field loses
 * the focus. The widget overload measures the dialog's current font on each call, so a rectangle
 * converted before a font change does not follow it. Focus is watched by an event filter that
 * lives as a child of the field.
 */
#include "exec/qt/dialog_units.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <cstdint>

namespace {

// value * numerator / denominator, rounded half away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
  std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  // Division truncates toward zero, so half is added away from zero: 7 * 6 / 4 gives 44 / 4 = 11,
  // and -7 gives -11.
  std::int64_t half = denominator / 2;
  std::int64_t result = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int>(result);
}

class FocusOutWatcher : public QObject {
 public:
  FocusOutWatcher(QWidget* field, std::function<void()> notice) : QObject(field), notice_(std::move(notice)) {
    field->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A pop-up menu over the field does not take the focus away for good.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        notice_)
      notice_();
    // The event is passed on, so the field still handles its own focus loss.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> notice_;
};

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // letters / 26 is twice the average of the 52 letters; adding 1 before halving rounds it: 390
  // gives 15, then 8.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, const QRect& dialogUnits) {
  return QRect(ScaleRounded(dialogUnits.x(), units.averageWidth, 4), ScaleRounded(dialogUnits.y(), units.height, 8),
               ScaleRounded(dialogUnits.width(), units.averageWidth, 4),
               ScaleRounded(dialogUnits.height(), units.height, 8));
}

QRect DialogUnitsToPixels(const QWidget* dialog, int x, int y, int width, int height) {
  return DialogUnitsToPixels(BaseUnitsOf(dialog->font()), QRect(x, y, width, height));
}

void NotifyOnFocusOut(QWidget* field, std::function<void()> notice) {
  if (field) new FocusOutWatcher(field, std::move(notice));  // owned by the field
}
