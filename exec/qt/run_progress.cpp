/*
 * Drives a progress bar through Begin, Set and End, with the bar's hidden state as the only record
 * of whether a run is on.
 */
#include "exec/qt/run_progress.h"

#include <QProgressBar>

#include <algorithm>
#include <climits>

#include "exec/qt/dialog_units.h"

RunProgress::RunProgress(QWidget* dialog, const QRect& units) : bar_(new QProgressBar(dialog)) {
  bar_->setObjectName("progress");
  bar_->setGeometry(DialogUnitsToPixels(dialog, units.x(), units.y(), units.width(), units.height()));
  bar_->setTextVisible(true);
  bar_->setAlignment(Qt::AlignCenter);
  bar_->setFormat(QStringLiteral("%v of %m"));
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->hide();
}

void RunProgress::Begin(long long total) {
  if (total < 1) {
    End();
    return;
  }
  // The bar counts in int, so a larger total is capped.
  bar_->setRange(0, static_cast<int>(std::min<long long>(total, INT_MAX)));
  bar_->setValue(0);
  bar_->show();
}

void RunProgress::Set(long long done) {
  // Outside a run, a late count is dropped. Within one, 12 of 10 shows as 10.
  if (bar_->isHidden()) return;
  bar_->setValue(static_cast<int>(std::clamp<long long>(done, 0, bar_->maximum())));
}

void RunProgress::End() {
  bar_->hide();
  bar_->reset();
}
