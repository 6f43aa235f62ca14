// Dialog layout helpers: dialog units to pixels, and the "field lost the
// focus" notice.
#pragma once

#include <QRect>

#include <functional>

class QFont;
class QWidget;

// The dialog base units of a font: the average width of the letters A-Z and
// a-z (rounded) and the font's height, in pixels.
struct DialogBaseUnits {
  int averageWidth = 0;
  int height = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Converts a rectangle in dialog units (x, y, width, height) to pixels:
// horizontal values x * averageWidth / 4, vertical ones y * height / 8,
// each rounded to the nearest pixel.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, const QRect& dialogUnits);
// The same with the base units of the widget's font (the dialog's font).
QRect DialogUnitsToPixels(const QWidget* dialog, int x, int y, int width, int height);

// Calls `notice` whenever `field` loses the keyboard focus. (A focus-out
// event, not editingFinished, which is skipped for text a validator refuses.)
// The watcher is a child of the field and goes with it.
void NotifyOnFocusOut(QWidget* field, std::function<void()> notice);
