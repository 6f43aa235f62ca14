// The progress bar of a dialog's run: "n of N" pictures, shown under the
// status line while a run with a known number of pictures lasts, hidden
// otherwise. The converter and the deconverter dialog each have one.
#pragma once

#include <QRect>

class QProgressBar;
class QWidget;

class RunProgress {
 public:
  // A hidden bar on `dialog`, placed from its dialog-unit rectangle.
  RunProgress(QWidget* dialog, const QRect& units);

  // A run of `total` pictures begins (a total below 1 shows nothing).
  void Begin(long long total);
  // `done` of them have been taken.
  void Set(long long done);
  // The run is over: the bar goes.
  void End();

  QProgressBar* Bar() const { return bar_; }

 private:
  QProgressBar* bar_;
};
