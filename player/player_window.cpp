#include "player/player_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include "exec/qt/dialog_controls.h"
#include "exec/qt/single_instance.h"
#include "exec/qt/window_class.h"
#include "player/delta_file_dialog.h"
#include "player/delta_player.h"
#include "resio/fli_reader.h"

// The picture area: paints the window's picture 1:1 at its top left.
class PictureView : public QWidget {
 public:
  PictureView(const Presentation& presentation, QWidget* parent) : QWidget(parent), presentation_(presentation) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QImage& picture = presentation_.Picture();
    painter.fillRect(event->rect(), palette().window());
    if (!picture.isNull()) painter.drawImage(event->rect().topLeft(), picture, event->rect());
  }

 private:
  const Presentation& presentation_;
};

PlayerWindow::PlayerWindow(PlayerState& state, QWidget* parent)
    : QMainWindow(parent), state_(state), host_(this), presentation_(state) {
  SetWindowClassName(this, kPlayerWindowClass);
  setWindowTitle(kPlayerCaption);
  // A fixed frame: the window is sized to the animation, without a sizing border.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAcceptDrops(true);

  QMenuBar* bar = menuBar();
  bar->setObjectName(kPlayerMenuName);
  QMenu* file = bar->addMenu("&File");
  openAction_ = file->addAction("&Open...");
  file->addSeparator();
  exitAction_ = file->addAction("E&xit\tAlt+F4");
  connect(openAction_, &QAction::triggered, this, [this] { Command(kOpenCommand); });
  connect(exitAction_, &QAction::triggered, this, [this] { Command(kExitCommand); });

  client_ = new QWidget(this);
  setCentralWidget(client_);
  picture_ = new PictureView(presentation_, client_);
  picture_->setGeometry(0, 0, 0, 0);
  presentation_.SetTarget(picture_);

  pacingTimer_.setSingleShot(true);
  pacingTimer_.setTimerType(Qt::PreciseTimer);
  connect(&pacingTimer_, &QTimer::timeout, this, &PlayerWindow::OnPacingTimer);
  frameClock_.start();

  QScreen* screen = QGuiApplication::primaryScreen();
  QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  move(area.width() / 4, area.height() / 4);
  // No sizing border at any time, before the first open as well.
  setFixedSize(area.width() / 2, area.height() / 2);

  // A second start finds the player only while it is starting up, as long
  // as its title is still "Davor Ivez".
  listener_ = std::make_unique<InstanceListener>(kPlayerWindowClass, kPlayerCaption, this);
  connect(this, &QWidget::windowTitleChanged, this, &PlayerWindow::UpdateInstanceListener);
}

PlayerWindow::~PlayerWindow() {
  if (!destroyed_) {
    FreeDib(state_);
    presentation_.DeleteFrameBitmap();
    presentation_.DeletePalette();
  }
}

QWidget* PlayerWindow::PictureArea() const { return picture_; }

void PlayerWindow::UpdateInstanceListener(const QString& title) {
  if (title != QString::fromUtf8(kPlayerCaption)) listener_.reset();
}

bool PlayerWindow::Create() {
  presentation_.DetectDisplay(this);
  PlayerState& state = state_;
  if (state.parameters.fileName.empty()) {
    setWindowTitle(kNoCurrentFile);
    return true;
  }
  if (OpenAnimation()) {
    PostStartPlay();
    return true;
  }
  Destroy();
  return false;
}

int PlayerWindow::CaptionHeight() const { return style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this); }

int PlayerWindow::ScrollBarHeight() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void PlayerWindow::PlaceWindow(int frameWidth, int frameHeight) {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  int x = std::max(0, (area.width() - frameWidth) / 2);
  int y = std::max(0, (area.height() - frameHeight) / 2);
  // The frame's caption is the window system's; the client holds the menu
  // bar, the picture, the button row (one caption high) and the speed bar.
  int width = std::max(frameWidth, 40);
  int height = menuBar()->sizeHint().height() + frameHeight + CaptionHeight() + ScrollBarHeight();
  if (size() != QSize(width, height)) {
    setFixedSize(width, height);
    move(area.left() + x, area.top() + y);
    show();
  }
}

void PlayerWindow::CreateControls(int frameWidth, int frameHeight) {
  int width = std::max(frameWidth, 40);
  int caption = CaptionHeight();
  picture_->setGeometry(0, 0, frameWidth, frameHeight);
  for (QWidget* old :
       {static_cast<QWidget*>(pauseButton_), static_cast<QWidget*>(playButton_), static_cast<QWidget*>(speedBar_)}) {
    if (old) {
      old->hide();
      old->deleteLater();
    }
  }
  speedBar_ = new QScrollBar(Qt::Horizontal, client_);
  speedBar_->setObjectName("speed");
  speedBar_->setRange(0, kSpeedMaximum);
  speedBar_->setSingleStep(1);
  speedBar_->setPageStep(kSpeedPage);
  // The new bar shows the speed in force, so that it says what it does.
  speedBar_->setValue(std::clamp((std::max(state_.parameters.waitCount, 1) - 1) / 10, 0, kSpeedMaximum));
  speedBar_->setFocusPolicy(Qt::StrongFocus);
  speedBar_->setGeometry(0, caption + frameHeight, width, ScrollBarHeight());
  connect(speedBar_, &QScrollBar::actionTriggered, this, &PlayerWindow::OnSpeedAction);

  pauseButton_ = new QPushButton("||", client_);
  pauseButton_->setObjectName("pause");
  pauseButton_->setGeometry(0, frameHeight, width / 2, caption);
  connect(pauseButton_, &QPushButton::clicked, this, [this] { Command(kPauseCommand); });
  playButton_ = new QPushButton(">", client_);
  playButton_->setObjectName("play");
  playButton_->setGeometry(width / 2, frameHeight, width / 2, caption);
  connect(playButton_, &QPushButton::clicked, this, [this] { Command(kPlayCommand); });
  for (QWidget* control :
       {static_cast<QWidget*>(speedBar_), static_cast<QWidget*>(pauseButton_), static_cast<QWidget*>(playButton_)}) {
    control->show();
  }
}

int PlayerWindow::OpenAnimation() {
  PlayerState& state = state_;
  presentation_.DeletePalette();
  bool fileRead = false;
  if (!LoadAnimation(&host_, state_, &fileRead)) {
    if (fileRead) setWindowTitle(FileNameText(state.parameters.fileName));
    return 0;
  }
  const Dib& dib = *state.dib;
  presentation_.BuildPalette(dib);
  PlaceWindow(DibWidth(dib), DibHeight(dib));
  if (!presentation_.CreateFrameBitmap(dib, Presentation::BitmapFor::Open)) {
    // Without a device bitmap there is nothing to play into: the play
    // button starts nothing until a file opens completely.
    state.loaded = 0;
    return 0;
  }
  CreateControls(DibWidth(dib), DibHeight(dib));
  setWindowTitle(FileNameText(state.parameters.fileName));
  return 1;
}

void PlayerWindow::PostStartPlay() {
  PostCall(this, [this] { StartPlay(); });
}

void PlayerWindow::StartPlay() {
  PlayerState& state = state_;
  if (destroyed_ || state.quitRequested || state.playing) return;
  PlayAnimation();
}

void PlayerWindow::PlayAnimation() {
  PlayerState& state = state_;
  if (state.playBusy || !state.dib) return;
  state.playBusy = 1;
  openAction_->setEnabled(false);
  state.playing = 1;
  state.running = 1;
  lastPaced_ = -1;
  presentationBegun_ = presentation_.BeginPresentation() != 0;
  if (!presentationBegun_) {
    FinishPlayback();
    return;
  }
  BeginPlayback(state_);
  StepAnimation();
}

void PlayerWindow::StepAnimation() {
  if (StepPlayback(&host_, state_, *this) == PlaybackStep::Ended) {
    FinishPlayback();
    return;
  }
  StartPacing();
}

void PlayerWindow::StartPacing() {
  PlayerState& state = state_;
  if (state.quitRequested || !state.running) {
    FinishPlayback();
    return;
  }
  // waitCount polls of a millisecond each; below 1 counts as 1.
  const std::int64_t now = frameClock_.nsecsElapsed();
  const std::int64_t polls = std::max<std::int32_t>(1, state.parameters.waitCount);
  pacingDue_ = now + polls * kPollMilliseconds * 1000000;
  // Never faster than the display shows frames.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  double rate = screen ? screen->refreshRate() : 0;
  if (rate < 1 || rate > 1000) rate = 60;
  const std::int64_t interval = static_cast<std::int64_t>(1e9 / rate);
  if (lastPaced_ >= 0) pacingDue_ = std::max(pacingDue_, lastPaced_ + interval);
  OnPacingTimer();
}

void PlayerWindow::OnPacingTimer() {
  PlayerState& state = state_;
  if (destroyed_ || !state.playing) return;
  if (state.quitRequested || !state.running) {
    FinishPlayback();
    return;
  }
  const std::int64_t now = frameClock_.nsecsElapsed();
  if (now < pacingDue_) {
    // The timer counts whole milliseconds: wait for the rest once more.
    const std::int64_t rest = (pacingDue_ - now + 999999) / 1000000;
    pacingTimer_.start(static_cast<int>(std::clamp<std::int64_t>(rest, 1, 1 << 30)));
    return;
  }
  lastPaced_ = now;
  StepAnimation();
}

void PlayerWindow::CutPacing() {
  // A pacing already cut is left to run out: starting the timer again would
  // put its end off once more.
  if (state_.playing && pacingTimer_.isActive() && pacingTimer_.interval() != 0) pacingTimer_.start(0);
}

void PlayerWindow::FinishPlayback() {
  PlayerState& state = state_;
  pacingTimer_.stop();
  // A delta file's frame record goes; the play button reads the key frame
  // again. An FLI/FLC file keeps its record (and its first frame).
  if (state.quitRequested || state.deltaType != kFliDelta) FreeDib(state_);
  if (presentationBegun_) presentation_.EndPresentation();
  presentationBegun_ = false;
  state.playing = 0;
  state.running = 0;
  openAction_->setEnabled(true);
  state.playBusy = 0;
  if (state.quitRequested) Destroy();
}

int PlayerWindow::PresentFirstFrame() {
  PlayerState& state = state_;
  if (!state.dib || !presentation_.ShowFirstFrame(*state.dib)) return 0;
  ++framesPresented_;
  return 1;
}

int PlayerWindow::PresentFrame(std::uint32_t deltaType) {
  PlayerState& state = state_;
  if (!state.dib) return 0;
  if (!presentation_.PresentFrame(*state.dib, deltaType, &state.deltaChange)) return 0;
  ++framesPresented_;
  return 1;
}

int PlayerWindow::PresentFliFrame() {
  PlayerState& state = state_;
  if (!state.dib) return 0;
  if (!presentation_.PresentFliFrame(*state.dib, state.dirtyRect)) return 0;
  ++framesPresented_;
  return 1;
}

int PlayerWindow::RecreateFrameBitmap() {
  PlayerState& state = state_;
  if (!state.dib) return 0;
  return presentation_.CreateFrameBitmap(*state.dib, Presentation::BitmapFor::Reload);
}

void PlayerWindow::OnSpeedAction(int action) {
  int code = kEndScroll;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = kLineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: code = kLineRight; break;
    case QAbstractSlider::SliderPageStepSub: code = kPageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: code = kPageRight; break;
    case QAbstractSlider::SliderMove: code = kThumbTrack; break;
    case QAbstractSlider::SliderToMinimum: code = kLeftEnd; break;
    case QAbstractSlider::SliderToMaximum: code = kRightEnd; break;
    default: break;
  }
  if (speedBar_) SetSpeed(code, speedBar_, speedBar_->sliderPosition());
}

void PlayerWindow::SetSpeed(int code, QScrollBar* bar, int thumbPosition) {
  if (!bar) return;
  int low = bar->minimum();
  int high = bar->maximum();
  int pos = bar->value();
  int next = pos;
  switch (code) {
    case kLineLeft: next = std::max(pos - 1, low); break;
    case kLineRight: next = std::min(pos + 1, high); break;
    case kPageLeft: next = std::max(pos - kSpeedPage, low); break;
    case kPageRight: next = std::min(pos + kSpeedPage, high); break;
    case kThumbPosition:
    case kThumbTrack: next = std::clamp(thumbPosition, low, high); break;
    case kLeftEnd: next = low; break;
    case kRightEnd: next = high; break;
    default: break;
  }
  {
    QSignalBlocker block(bar);
    bar->setSliderPosition(next);
    bar->setValue(next);
  }
  state_.parameters.waitCount = next * 10 + 1;
}

void PlayerWindow::Command(int command) {
  PlayerState& state = state_;
  switch (command) {
    case kPauseCommand:
      state.running = 0;
      CutPacing();
      break;
    case kPlayCommand:
      if (state.running || !state.loaded || state.playing) break;
      state.running = 1;
      if (ReloadKeyFrame(&host_, state_, *this)) {
        PostStartPlay();
      } else {
        // Nothing plays; the button stays ready for another try.
        state.running = 0;
      }
      break;
    case kOpenCommand:
      if (state.playing) break;
      if (RunDeltaFileDialog(state_, this) && OpenAnimation()) PostStartPlay();
      break;
    case kExitCommand:
      state.quitRequested = 1;
      if (!state.playing) Destroy();
      CutPacing();
      break;
    default: break;
  }
}

void PlayerWindow::Destroy(bool closing) {
  if (destroyed_) return;
  state_.quitRequested = 1;
  destroyed_ = true;
  FreeDib(state_);
  presentation_.DeleteFrameBitmap();
  presentation_.DeletePalette();
  if (!closing) close();
  // Ends the event loop with 0; before the loop runs (a window that ends
  // during its creation) there is none to end, and start-up returns itself.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
  if (destroyed_) {
    event->accept();
    return;
  }
  // During playback the close only asks for the end; the playback ends at
  // its next pacing step and the window goes then.
  state_.quitRequested = 1;
  if (state_.playing) {
    event->ignore();
    CutPacing();
    return;
  }
  Destroy(true);
  event->accept();
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  // The animation under a running pass is not replaced.
  if (state_.playing) return;
  QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() > 1) {
    ShowPlayerMessage(&host_, kOnlyOneFile, MessageIcon::Error);
    return;
  }
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  state_.parameters.fileName = FileNameBytes(urls.front().toLocalFile());
  if (OpenAnimation()) PostStartPlay();
}

void PlayerWindow::changeEvent(QEvent* event) {
  // Coming to the front maps the player's palette into the display's again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) presentation_.MapOwnPalette();
  QMainWindow::changeEvent(event);
}
