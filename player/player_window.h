// The player's main window (class "AnivueClass"): the picture, the pause and
// play buttons and the speed scroll bar under it, the "&File" menu, dropped
// files, and the playback, which the window drives from its pacing timer:
// one engine step (one frame) per tick, the event loop running in between.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "exec/qt/qt_host.h"
#include "player/player_state.h"
#include "player/presentation.h"

class QAction;
class InstanceListener;

inline constexpr const char* kPlayerWindowClass = "AnivueClass";
inline constexpr const char* kPlayerMenuName = "AnivueMenu";
inline constexpr const char* kNoCurrentFile = "(No current file)";
inline constexpr const char* kOnlyOneFile = "Only one file at a time, please";

// Commands of the window: the buttons and the menu.
enum PlayerCommand {
  kPauseCommand = 3,
  kPlayCommand = 4,
  kOpenCommand = 1001,
  kExitCommand = 1009,
};

// The speed scroll bar: positions 0..200, a page is 5 positions; the wait
// after a frame is position x 10 + 1 pacing polls.
inline constexpr int kSpeedMaximum = 200;
inline constexpr int kSpeedPage = 5;
// One pacing poll lasts this long.
inline constexpr int kPollMilliseconds = 1;

// A window is never narrower than this, so that a tiny animation still has
// room for its caption, its close button and its controls.
inline constexpr int kMinimumWindowWidth = 240;
// The zoom that scales the picture to the screen's free area.
inline constexpr int kZoomFit = 0;

// Scroll codes of the speed bar, as SetSpeed takes them.
enum ScrollCode {
  kLineLeft = 0,
  kLineRight = 1,
  kPageLeft = 2,
  kPageRight = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kLeftEnd = 6,
  kRightEnd = 7,
  kEndScroll = 8,
};

class PictureView;

class PlayerWindow : public QMainWindow, public PlaybackObserver {
  Q_OBJECT

 public:
  // The window plays from `state`, which its program owns.
  explicit PlayerWindow(PlayerState& state, QWidget* parent = nullptr);
  ~PlayerWindow() override;

  // The window's create handling: fixes the display kind, and opens
  // state.parameters.fileName when it is not empty (posting the start of playback),
  // else shows "(No current file)". false when the window destroyed itself
  // because the file could not be opened.
  bool Create();

  // Opens state.parameters.fileName into the window: reads it, builds the
  // palette, places and sizes the window for the frame, makes the device
  // bitmap and the controls. 1 or 0 (the message has been shown).
  int OpenAnimation();
  // Starts playing the loaded animation, pass after pass
  // (state.parameters.passCount): the first step runs at once, each further
  // one after the pacing that follows a frame.
  void PlayAnimation();
  // Moves the speed bar by a scroll code and sets waitCount.
  void SetSpeed(int code, QScrollBar* bar, int thumbPosition);
  // Posts the start of playback: handled after the current event.
  void PostStartPlay();
  // Runs a window command (PlayerCommand).
  void Command(int command);

  // PlaybackObserver
  int PresentFirstFrame() override;
  int PresentFrame(std::uint32_t deltaType) override;
  int PresentFliFrame() override;
  int RecreateFrameBitmap() override;

  Presentation& Display() { return presentation_; }
  Host* MessageOwner() { return &host_; }
  QAction* OpenAction() const { return openAction_; }
  QAction* ExitAction() const { return exitAction_; }
  QPushButton* PauseButton() const { return pauseButton_; }
  QPushButton* PlayButton() const { return playButton_; }
  QScrollBar* SpeedBar() const { return speedBar_; }
  QLabel* StatusLine() const { return status_; }
  // Zoom 1 to 4 (nearest pixels) or kZoomFit (the screen's free area); a
  // picture larger than the screen is always scaled down to fit it.
  void SetZoom(int zoom);
  int Zoom() const { return zoom_; }
  bool Looping() const { return loop_; }
  bool IsFullScreen() const { return fullScreen_; }
  QWidget* PictureArea() const;
  // Whether the window has been destroyed (it then ends the program).
  bool IsDestroyed() const { return destroyed_; }
  // Number of frames presented since the window was made (delta, FLI/FLC
  // and first frames).
  long FramesPresented() const { return framesPresented_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void StartPlay();
  // Ends the window and with it the program: releases the frame record,
  // the device bitmap and the palette and ends the event loop with 0.
  // `closing`: called from the close event, which hides the window itself.
  void Destroy(bool closing = false);
  void PlaceWindow(int frameWidth, int frameHeight);
  // The picture's size on the screen: the frame zoomed, held to the screen.
  QSize DisplaySize(int frameWidth, int frameHeight) const;
  // The client's height for a picture of that height, with the controls.
  QSize ControlsSize(int pictureHeight) const;
  int StatusHeight() const;
  // Places the picture (centred) and the controls under it.
  void LayOut();
  void CreateControls();
  void UpdateStatus();
  // The keys: Space, Left, Right, Home, End, +, -, L, F, F11, Escape, Q,
  // Ctrl+1 to Ctrl+4, Ctrl+0 and Ctrl+O.
  void AddKeys();
  void TogglePlay();
  void ShowFrameAt(std::int32_t frame);
  void FrameBack();
  void FrameForward();
  void FirstFrame();
  void LastFrame();
  void Faster();
  void Slower();
  void ToggleLoop();
  void ToggleFullScreen();
  void LeaveFullScreen();
  void Quit();
  void Zoom1() { SetZoom(1); }
  void Zoom2() { SetZoom(2); }
  void Zoom3() { SetZoom(3); }
  void Zoom4() { SetZoom(4); }
  void ZoomToFit() { SetZoom(kZoomFit); }
  int CaptionHeight() const;
  int ScrollBarHeight() const;
  // One playback step, then the pacing after its frame, or the end.
  void StepAnimation();
  // The pacing after a frame: waitCount polls, and never faster than the
  // display shows frames. The next step follows on the pacing timer.
  void StartPacing();
  void OnPacingTimer();
  // Has a pacing in progress end at once, so that a pause or a quit request
  // ends the playback at its next pacing step without waiting.
  void CutPacing();
  // The end of a playback, on every way out: releases a delta file's frame
  // record, ends the presentation, clears the flags, enables "&Open..."
  // again; destroys the window when the program is to end.
  void FinishPlayback();
  void OnSpeedAction(int action);
  void UpdateInstanceListener(const QString& title);

  PlayerState& state_;
  QtHost host_;
  Presentation presentation_;
  QAction* openAction_ = nullptr;
  QAction* exitAction_ = nullptr;
  QWidget* client_ = nullptr;
  PictureView* picture_ = nullptr;
  QPointer<QPushButton> pauseButton_;
  QPointer<QPushButton> playButton_;
  QPointer<QScrollBar> speedBar_;
  QPointer<QLabel> status_;
  QSize frameSize_;  // the open animation's frame
  QSize display_;    // the picture's size on the screen
  int zoom_ = 1;
  bool fullScreen_ = false;
  bool loop_ = true;
  std::int32_t loopPassCount_ = kDefaultPassCount;  // the passes asked for while looping is off
  std::string openFileName_;                        // the file the window shows
  std::int64_t rateSince_ = -1;
  int rateFrames_ = 0;
  double framesPerSecond_ = 0;
  std::int64_t statusShown_ = -1000000000;                    // when the status line last changed during playback
  static constexpr std::int64_t kStatusInterval = 100000000;  // nanoseconds
  QTimer pacingTimer_;
  QElapsedTimer frameClock_;
  std::int64_t lastPaced_ = -1;  // nanoseconds on frameClock_ when pacing last ended
  std::int64_t pacingDue_ = 0;   // nanoseconds on frameClock_ when the pacing ends
  bool presentationBegun_ = false;
  long framesPresented_ = 0;
  bool destroyed_ = false;
  std::unique_ptr<InstanceListener> listener_;
};
