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
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <climits>

#include "exec/qt/dialog_controls.h"
#include "exec/qt/single_instance.h"
#include "exec/qt/window_class.h"
#include "player/delta_file_dialog.h"
#include "player/delta_player.h"
#include "resio/fli_reader.h"

// The picture area: paints the window's picture 1:1 at its top left, or
// scaled to the area when it is zoomed (nearest pixels) or held to the
// screen (smooth).
class PictureView : public QWidget {
 public:
  PictureView(const Presentation& presentation, QWidget* parent) : QWidget(parent), presentation_(presentation) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const QImage& picture = presentation_.Picture();
    // A picture shown 1:1 covers the whole area: filling it first would
    // write every pixel twice at every frame.
    if (!picture.isNull() && picture.size() == size()) {
      painter.drawImage(event->rect().topLeft(), picture, event->rect());
      return;
    }
    painter.fillRect(event->rect(), palette().window());
    if (picture.isNull()) return;
    const bool enlarged = width() >= picture.width() && height() >= picture.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !enlarged);
    painter.drawImage(rect(), picture);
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
  AddKeys();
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

int PlayerWindow::StatusHeight() const { return fontMetrics().height() + 4; }

QSize PlayerWindow::ControlsSize(int pictureHeight) const {
  // The client holds the menu bar, the picture, the button row (one caption
  // high), the speed bar and the status line; the caption is the window
  // system's.
  return QSize(0,
               menuBar()->sizeHint().height() + pictureHeight + CaptionHeight() + ScrollBarHeight() + StatusHeight());
}

QSize PlayerWindow::DisplaySize(int frameWidth, int frameHeight) const {
  QSize frame(std::max(frameWidth, 1), std::max(frameHeight, 1));
  if (fullScreen_) {
    // The whole screen less the controls, the aspect kept.
    QSize room(width(), height() - ControlsSize(0).height());
    return frame.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
  }
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // What the window system adds around the client: a caption and borders.
  const int border = 2 * std::max(0, frameGeometry().width() - width()) / 2 + 8;
  QSize room(available.width() - border, available.height() - ControlsSize(0).height() - CaptionHeight() - border);
  room = room.expandedTo(QSize(1, 1));
  if (zoom_ == kZoomFit) return frame.scaled(room, Qt::KeepAspectRatio);
  QSize zoomed = frame * zoom_;
  // A picture larger than the screen is scaled down to fit it.
  if (zoomed.width() > room.width() || zoomed.height() > room.height()) return frame.scaled(room, Qt::KeepAspectRatio);
  return zoomed;
}

void PlayerWindow::PlaceWindow(int frameWidth, int frameHeight) {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  QRect available = screen ? screen->availableGeometry() : area;
  frameSize_ = QSize(frameWidth, frameHeight);
  display_ = DisplaySize(frameWidth, frameHeight);
  if (fullScreen_) {
    LayOut();
    return;
  }
  int x = std::max(0, (area.width() - display_.width()) / 2);
  int y = std::max(0, (area.height() - display_.height()) / 2);
  // A tiny animation gets a window wide enough for its controls, caption
  // and menu; its picture is centred.
  int width = std::max(display_.width(), kMinimumWindowWidth);
  int height = ControlsSize(display_.height()).height();
  // The whole window stays on the screen's free area.
  const int outerHeight = height + CaptionHeight() + 8;
  x = std::clamp(area.left() + x, available.left(), std::max(available.left(), available.right() + 1 - width - 8));
  y = std::clamp(area.top() + y, available.top(), std::max(available.top(), available.bottom() + 1 - outerHeight));
  if (size() != QSize(width, height)) {
    setFixedSize(width, height);
    move(x, y);
    show();
  }
  LayOut();
}

void PlayerWindow::LayOut() {
  const int width = client_->width() > 0 ? client_->width() : this->width();
  const int caption = CaptionHeight();
  const int pictureHeight = display_.height();
  picture_->setGeometry(std::max(0, (width - display_.width()) / 2), 0, display_.width(), pictureHeight);
  if (pauseButton_) pauseButton_->setGeometry(0, pictureHeight, width / 2, caption);
  if (playButton_) playButton_->setGeometry(width / 2, pictureHeight, width - width / 2, caption);
  if (speedBar_) speedBar_->setGeometry(0, caption + pictureHeight, width, ScrollBarHeight());
  if (status_) status_->setGeometry(4, caption + pictureHeight + ScrollBarHeight(), width - 8, StatusHeight());
  if (!frameSize_.isEmpty()) {
    presentation_.SetTargetScale(static_cast<double>(display_.width()) / frameSize_.width(),
                                 static_cast<double>(display_.height()) / frameSize_.height());
  }
}

void PlayerWindow::CreateControls() {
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
  connect(speedBar_, &QScrollBar::actionTriggered, this, &PlayerWindow::OnSpeedAction);

  pauseButton_ = new QPushButton("||", client_);
  pauseButton_->setObjectName("pause");
  connect(pauseButton_, &QPushButton::clicked, this, [this] { Command(kPauseCommand); });
  playButton_ = new QPushButton(">", client_);
  playButton_->setObjectName("play");
  connect(playButton_, &QPushButton::clicked, this, [this] { Command(kPlayCommand); });
  if (!status_) {
    status_ = new QLabel(client_);
    status_->setObjectName("status");
  }
  LayOut();
  for (QWidget* control : {static_cast<QWidget*>(speedBar_), static_cast<QWidget*>(pauseButton_),
                           static_cast<QWidget*>(playButton_), static_cast<QWidget*>(status_.data())}) {
    control->show();
  }
  UpdateStatus();
}

int PlayerWindow::OpenAnimation() {
  PlayerState& state = state_;
  const bool hadAnimation = state.loaded != 0;
  // The new file is read whole before the animation that plays goes: after
  // a failed open the player goes on with what it had, titled as before.
  PlayerState incoming;
  incoming.parameters.fileName = state.parameters.fileName;
  bool fileRead = false;
  if (!LoadAnimation(&host_, incoming, &fileRead)) {
    if (hadAnimation) {
      state.parameters.fileName = openFileName_;
    } else {
      FreeDib(state);
      if (fileRead) setWindowTitle(FileNameText(state.parameters.fileName));
    }
    return 0;
  }
  if (state.playing) FinishPlayback();
  presentation_.DeletePalette();
  TakeAnimation(state, std::move(incoming));
  openFileName_ = state.parameters.fileName;
  const Dib& dib = *state.dib;
  presentation_.BuildPalette(dib);
  PlaceWindow(DibWidth(dib), DibHeight(dib));
  if (!presentation_.CreateFrameBitmap(dib, Presentation::BitmapFor::Open)) {
    // Without a device bitmap there is nothing to play into: the play
    // button starts nothing until a file opens completely.
    state.loaded = 0;
    return 0;
  }
  CreateControls();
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
  state.playing = 1;
  state.running = 1;
  lastPaced_ = -1;
  rateSince_ = -1;
  framesPerSecond_ = 0;
  presentationBegun_ = presentation_.BeginPresentation() != 0;
  if (!presentationBegun_) {
    FinishPlayback();
    return;
  }
  BeginPlayback(state_);
  if (!loop_) state.parameters.passCount = std::min<std::int32_t>(loopPassCount_, 1);
  StepAnimation();
}

void PlayerWindow::StepAnimation() {
  if (StepPlayback(&host_, state_, *this) == PlaybackStep::Ended) {
    FinishPlayback();
    return;
  }
  // The rate shown: frames presented over the last second or so.
  const std::int64_t now = frameClock_.nsecsElapsed();
  if (rateSince_ < 0) {
    rateSince_ = now;
    rateFrames_ = 0;
  } else if (++rateFrames_, now - rateSince_ >= 1000000000) {
    framesPerSecond_ = rateFrames_ * 1e9 / static_cast<double>(now - rateSince_);
    rateSince_ = now;
    rateFrames_ = 0;
  }
  // A few times a second is all a reader can follow; a slow animation
  // shows every frame's number.
  if (now - statusShown_ >= kStatusInterval || state_.frameTime >= kStatusInterval) {
    statusShown_ = now;
    UpdateStatus();
  }
  StartPacing();
}

void PlayerWindow::UpdateStatus() {
  if (!status_) return;
  const PlayerState& state = state_;
  QString text;
  if (state.progress.frame > 0) {
    text = state.frameCount > 0 ? QString("Frame %1 of %2").arg(state.progress.frame).arg(state.frameCount)
                                : QString("Frame %1").arg(state.progress.frame);
  } else if (state.frameCount > 0) {
    text = QString("%1 frames").arg(state.frameCount);
  }
  if (state.playing && framesPerSecond_ > 0) {
    text += QString(", %1 frames/s").arg(framesPerSecond_, 0, 'f', 1);
  } else if (!state.playing && state.progress.frame > 0) {
    text += ", paused";
  }
  if (!loop_) text += ", no loop";
  if (status_->text() != text) status_->setText(text);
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
  if (state.frameTime > 0) {
    // An FLI/FLC file plays at its own speed, from frame to frame; the
    // speed bar slows it down from there.
    const std::int64_t base = lastPaced_ >= 0 ? lastPaced_ : now;
    pacingDue_ = std::max(now, base + state.frameTime + (polls - 1) * kPollMilliseconds * 1000000);
  }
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
  // The timer fires up to a millisecond late; counting the next frame from
  // when this one was due keeps the display's rate instead of losing that
  // millisecond at every frame.
  lastPaced_ = now - pacingDue_ < 2 * kPollMilliseconds * 1000000 ? pacingDue_ : now;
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
  if (state.quitRequested) {
    Destroy();
    return;
  }
  if (!loop_) state.parameters.passCount = loopPassCount_;
  UpdateStatus();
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
      // Also while a file plays: it goes on behind the dialog, and until the
      // new file has been read.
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
  // A file dropped while another plays replaces it once it has been read.
  QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() > 1) {
    ShowPlayerMessage(&host_, kOnlyOneFile, MessageIcon::Error);
    return;
  }
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  state_.parameters.fileName = FileNameBytes(urls.front().toLocalFile());
  if (OpenAnimation()) PostStartPlay();
}

void PlayerWindow::AddKeys() {
  struct Key {
    QKeySequence sequence;
    void (PlayerWindow::*act)();
  };
  const Key keys[] = {
      {QKeySequence(Qt::Key_Space), &PlayerWindow::TogglePlay},
      {QKeySequence(Qt::Key_Left), &PlayerWindow::FrameBack},
      {QKeySequence(Qt::Key_Right), &PlayerWindow::FrameForward},
      {QKeySequence(Qt::Key_Home), &PlayerWindow::FirstFrame},
      {QKeySequence(Qt::Key_End), &PlayerWindow::LastFrame},
      {QKeySequence(Qt::Key_Plus), &PlayerWindow::Faster},
      {QKeySequence(Qt::Key_Equal), &PlayerWindow::Faster},
      {QKeySequence(Qt::Key_Minus), &PlayerWindow::Slower},
      {QKeySequence(Qt::Key_L), &PlayerWindow::ToggleLoop},
      {QKeySequence(Qt::Key_F), &PlayerWindow::ToggleFullScreen},
      {QKeySequence(Qt::Key_F11), &PlayerWindow::ToggleFullScreen},
      {QKeySequence(Qt::Key_Escape), &PlayerWindow::LeaveFullScreen},
      {QKeySequence(Qt::Key_Q), &PlayerWindow::Quit},
      {QKeySequence(Qt::CTRL | Qt::Key_1), &PlayerWindow::Zoom1},
      {QKeySequence(Qt::CTRL | Qt::Key_2), &PlayerWindow::Zoom2},
      {QKeySequence(Qt::CTRL | Qt::Key_3), &PlayerWindow::Zoom3},
      {QKeySequence(Qt::CTRL | Qt::Key_4), &PlayerWindow::Zoom4},
      {QKeySequence(Qt::CTRL | Qt::Key_0), &PlayerWindow::ZoomToFit},
  };
  for (const Key& key : keys) {
    auto* shortcut = new QShortcut(key.sequence, this);
    connect(shortcut, &QShortcut::activated, this, key.act);
  }
  openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
}

void PlayerWindow::TogglePlay() {
  if (state_.playing) {
    Command(kPauseCommand);
  } else {
    Command(kPlayCommand);
  }
}

void PlayerWindow::ShowFrameAt(std::int32_t frame) {
  PlayerState& state = state_;
  if (state.playing || !state.loaded || frame < 1) return;
  if (state.frameCount > 0 && frame > state.frameCount) return;
  if (!presentation_.BeginPresentation()) return;
  ShowFrame(&host_, state_, *this, frame);
  presentation_.EndPresentation();
  UpdateStatus();
}

void PlayerWindow::FrameBack() { ShowFrameAt(state_.progress.frame - 1); }
void PlayerWindow::FrameForward() { ShowFrameAt(std::max(state_.progress.frame, 1) + 1); }

void PlayerWindow::FirstFrame() {
  if (state_.playing) Command(kPauseCommand);
  if (state_.playing) FinishPlayback();
  ShowFrameAt(1);
}

void PlayerWindow::LastFrame() {
  if (state_.playing) Command(kPauseCommand);
  if (state_.playing) FinishPlayback();
  ShowFrameAt(state_.frameCount > 0 ? state_.frameCount : INT32_MAX);
}

void PlayerWindow::Faster() {
  if (speedBar_) SetSpeed(kPageLeft, speedBar_, 0);
}

void PlayerWindow::Slower() {
  if (speedBar_) SetSpeed(kPageRight, speedBar_, 0);
}

void PlayerWindow::ToggleLoop() {
  PlayerState& state = state_;
  loop_ = !loop_;
  if (!loop_) {
    // The playback that runs ends with its pass.
    loopPassCount_ = state.parameters.passCount;
    if (state.playing) state.parameters.passCount = std::min(state.parameters.passCount, state.progress.pass + 1);
  } else {
    state.parameters.passCount = loopPassCount_;
  }
  UpdateStatus();
}

void PlayerWindow::Quit() { Command(kExitCommand); }

void PlayerWindow::SetZoom(int zoom) {
  zoom_ = zoom;
  if (fullScreen_ || frameSize_.isEmpty()) return;
  PlaceWindow(frameSize_.width(), frameSize_.height());
  picture_->update();
}

void PlayerWindow::ToggleFullScreen() {
  if (fullScreen_) {
    LeaveFullScreen();
    return;
  }
  fullScreen_ = true;
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  showFullScreen();
}

void PlayerWindow::LeaveFullScreen() {
  if (!fullScreen_) return;
  fullScreen_ = false;
  showNormal();
  if (!frameSize_.isEmpty()) {
    PlaceWindow(frameSize_.width(), frameSize_.height());
  } else {
    setFixedSize(size());
  }
}

void PlayerWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (fullScreen_ && !frameSize_.isEmpty()) {
    display_ = DisplaySize(frameSize_.width(), frameSize_.height());
    LayOut();
    picture_->update();
  }
}

void PlayerWindow::changeEvent(QEvent* event) {
  // Coming to the front maps the player's palette into the display's again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) presentation_.MapOwnPalette();
  QMainWindow::changeEvent(event);
}
