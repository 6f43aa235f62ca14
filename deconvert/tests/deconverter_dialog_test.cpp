/*
 * Tests the deconverter's real Qt dialog, the command line options that fill it, and the program
 * as a separate process. Options become a DeconvOptions, the dialog is built from it, and tests
 * then act through the controls found by number with Field and Button. Message boxes go to a
 * MessageBoxRecorder, which also supplies the answers. A run writes its key frame on the press of
 * Deconv and the later frames from the event loop, so WaitForTheRun has to follow the press, and a
 * user's command is queued with PostCall before it to arrive between steps.
 */
#include "deconvert/deconverter_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <memory>

#include "deconvert/deconverter_startup.h"
#include "deconvert/tests/deconv_fixture.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/message_box.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/single_instance.h"
#include "exec/qt/window_class.h"
#include "tests/message_box_recorder.h"
#include "tests/qt_test_application.h"
#include "tests/temp_folder.h"

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawn so that the
// child gets the environment as changed by setenv.
extern char** environ;

namespace {

// Done in a global's initialiser so that it comes before the tests start: Qt needs a QApplication
// before the first widget is made.
const auto* const kQtEnvironment = AddQtTestApplication("deconvert_app_tests");

// Starts from the defaults and applies the arguments in order, so a later one replaces an earlier
// one of the same name. An argument that does not match is reported as a failure with its text,
// and the rest are still applied.
DeconvOptions OptionsFrom(std::vector<std::string> arguments) {
  DeconvOptions options = DefaultDeconvOptions();
  for (const std::string& a : arguments) EXPECT_EQ(MatchDeconvOption(options, a), 1) << a;
  return options;
}

// The cast gives null for a control of another kind, and callers use the result directly, so the
// number has to belong to a text field.
QLineEdit* Field(DeconverterDialog& dialog, int control) { return qobject_cast<QLineEdit*>(dialog.Control(control)); }
QPushButton* Button(DeconverterDialog& dialog, int control) {
  return qobject_cast<QPushButton*>(dialog.Control(control));
}

// Shows the dialog (not modally) and waits until it has the focus.
void ShowActive(DeconverterDialog& dialog) {
  dialog.show();
  dialog.activateWindow();
  // Key presses and focus changes reach the fields only in an active window. The assertion leaves
  // this helper alone, not the test that called it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST(DeconverterDialog, OpensWithTheDefaultsAndDeconvDisabled) {
  DeconverterDialog dialog(DefaultDeconvOptions());
  EXPECT_EQ(dialog.windowTitle(), "Rider Erireveduro");
  EXPECT_EQ(WindowClassName(&dialog), "UnseqClass");
  EXPECT_EQ(Field(dialog, kFormatField)->text(), "%03d.PIC");
  EXPECT_EQ(Field(dialog, kFromField)->text(), "0");
  EXPECT_EQ(Field(dialog, kToField)->text(), "1000000");
  EXPECT_TRUE(Field(dialog, kDeltafileField)->text().isEmpty());
  EXPECT_TRUE(Field(dialog, kPictureField)->text().isEmpty());
  // Deconv needs the delta file and the picture to be filled in, and both start empty.
  EXPECT_FALSE(Button(dialog, kDeconvButton)->isEnabled());
  EXPECT_FALSE(Button(dialog, kCancelButton)->isEnabled());
  EXPECT_TRUE(Button(dialog, kCloseButton)->isEnabled());
  EXPECT_TRUE(Button(dialog, kDeconvButton)->isDefault());
  // The dialog owns the boxes of its run, the disk-full prompt's too.
  MessageBoxRecorder boxes;
  boxes.answers = {AnswerRetry};
  // Retry is reported as true. The recorder has to exist by now, or a real modal box would open
  // and wait for a click.
  EXPECT_TRUE(dialog.RetryAfterDiskFull());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].owner, &dialog);
  EXPECT_EQ(boxes.shown[0].caption, "Disk Full");
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::RetryCancel);
}

// The status line names the frame file being written. In a name wider than
// the line the folders are cut in their middle, so that the path's start
// and the file's name still show; where the file's name alone is wider, the
// name keeps its end, and a text without a path is cut in its middle. The
// whole text is then the line's tooltip; a text that fits shows whole,
// without one.
TEST(DeconverterDialog, AStatusWiderThanTheLineIsCutInItsFolders) {
  DeconverterDialog dialog(DefaultDeconvOptions());
  // The line has to be laid out before its width can decide what is cut.
  dialog.show();
  auto* line = qobject_cast<QLabel*>(dialog.Control(kStatusLine));
  ASSERT_TRUE(line);
  // The first path is too long through its folders, so its beginning and its file name both have
  // to survive. In the second the file name alone is too wide, and only its end is asked for, the
  // empty start matching anything. The third has no path and keeps both ends.
  const struct {
    QString whole, start, end;
  } cases[] = {
      {"/renders/" + QString(60, 'x') + "/shot_0042/f017.bmp", "/renders/", "/f017.bmp"},
      {"/renders/" + QString(90, 'x') + "_f017.bmp", "", "xx_f017.bmp"},
      {"End of deconversion " + QString(90, 'y') + " after frame 17", "End of", "after frame 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whole.toStdString());
    dialog.ShowStatus(c.whole.toStdString());
    const QString shown = line->text();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width());
    EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.end)) << shown.toStdString();
    // The single character for an ellipsis marks the cut.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(line->toolTip(), c.whole);
  }
  // Shown after the long texts so that a tooltip left over from them would be noticed.
  dialog.ShowStatus("f017.bmp");
  EXPECT_EQ(line->text(), "f017.bmp");
  EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST(DeconverterDialog, ControlsStandWhereTheirDialogUnitsSay) {
  DeconverterDialog dialog(DefaultDeconvOptions());
  // Positions and sizes are in dialog units, which depend on the dialog's font. A length of 0
  // stands in the rows of controls that are not text fields, where it is not compared.
  struct Case {
    int control;
    const char* text;
    int x, y, w, h, maxLength;
  } cases[] = {
      {kDeltafileButton, "&Deltafile", 5, 5, 40, 14, 0},
      {kDeltafileField, "", 50, 5, 150, 12, 260},
      {kPictureButton, "&Picture", 5, 25, 40, 14, 0},
      {kPictureField, "", 50, 25, 150, 12, 260},
      {kFormatField, "", 50, 45, 150, 12, 260},
      {kFromField, "", 50, 65, 50, 12, 8},
      {kToField, "", 150, 65, 50, 12, 8},
      {kDeconvButton, "Deco&nv", 5, 105, 40, 14, 0},
      {kCancelButton, "&Cancel", 85, 105, 40, 14, 0},
      {kStatusLine, "", 50, 85, 150, 8, 0},
      {kCloseButton, "C&lose", 160, 105, 40, 14, 0},
  };
  for (const Case& c : cases) {
    QWidget* widget = dialog.Control(c.control);
    ASSERT_NE(widget, nullptr) << c.control;
    // The expected pixels are computed from the same dialog, so the check holds for whatever font
    // the machine supplies.
    EXPECT_EQ(widget->geometry(), DialogUnitsToPixels(&dialog, c.x, c.y, c.w, c.h)) << c.control;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text(), c.text);
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(field->maxLength(), c.maxLength);
    }
  }
  // The position 10, 20 plays no part, as only the size of the rectangle is taken.
  EXPECT_EQ(dialog.size(), DialogUnitsToPixels(&dialog, 10, 20, 205, 125).size());
  EXPECT_EQ(dialog.font().pointSize(), 8);

  // The labels and the fields their mnemonics lead to.
  std::map<QString, QWidget*> buddies;
  // Maps each label's text to the control its mnemonic leads to. The Status label is merely looked
  // up, not matched to a control.
  for (QLabel* label : dialog.findChildren<QLabel*>()) buddies[label->text()] = label->buddy();
  EXPECT_EQ(buddies.at("F&ormat"), dialog.Control(kFormatField));
  EXPECT_EQ(buddies.at("&From"), dialog.Control(kFromField));
  EXPECT_EQ(buddies.at("&To"), dialog.Control(kToField));
  EXPECT_TRUE(buddies.count("Status"));
}

TEST(DeconverterDialog, TabWalksTheControlsInDialogOrder) {
  // Both file options are given so that Deconv is enabled; disabled, it would be passed over by
  // Tab just like Cancel.
  DeconverterDialog dialog(OptionsFrom({"delta=/a.dlt", "picture=/out/f"}));
  ShowActive(dialog);
  dialog.Control(kDeltafileButton)->setFocus();
  // Cancel is disabled while no run is under way, so Tab passes it.
  const int order[] = {kDeltafileField, kPictureButton, kPictureField, kFormatField,    kFromField,
                       kToField,        kDeconvButton,  kCloseButton,  kDeltafileButton};
  for (int control : order) {
    // The key goes to whichever control has the focus now, so each step starts where the last one
    // ended. The final entry returns to the button the walk began at, which closes the circle.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Control(control)) << control;
  }
}

TEST(DeconverterDialog, OptionsFillTheFields) {
  {
    DeconverterDialog dialog(OptionsFrom({"delta=/a.dlt", "picture=/out/f"}));
    EXPECT_EQ(Field(dialog, kDeltafileField)->text(), "/a.dlt");
    EXPECT_EQ(Field(dialog, kPictureField)->text(), "/out/f");
    EXPECT_TRUE(Button(dialog, kDeconvButton)->isEnabled());
  }
  {
    // The names match in any case, and the second value for From replaces the first.
    DeconverterDialog dialog(OptionsFrom({"from=5", "FROM=7", "Format=%d.bmp"}));
    EXPECT_EQ(Field(dialog, kFromField)->text(), "7");
    EXPECT_EQ(Field(dialog, kFormatField)->text(), "%d.bmp");
  }
  {
    // An empty value is still a value: it replaces the default 1000000 with nothing, and a run
    // cannot start with an empty To even though both files are named.
    DeconverterDialog dialog(OptionsFrom({"delta=/a.dlt", "picture=/out/f", "TO="}));
    EXPECT_TRUE(Field(dialog, kToField)->text().isEmpty());
    EXPECT_FALSE(Button(dialog, kDeconvButton)->isEnabled());
  }
}

TEST(DeconverterDialog, DeconvFollowsTheFieldsWhenOneLosesTheFocus) {
  DeconverterDialog dialog(OptionsFrom({"delta=/a.dlt"}));
  ShowActive(dialog);
  QLineEdit* picture = Field(dialog, kPictureField);
  picture->setFocus();
  QTest::keyClicks(picture, "/out/f");
  EXPECT_FALSE(Button(dialog, kDeconvButton)->isEnabled());  // typing alone changes nothing
  // Leaving the field is what makes the dialog look at its fields again. The same move puts the
  // focus on Format, the next in tab order, which the check further down relies on.
  QTest::keyClick(picture, Qt::Key_Tab);
  EXPECT_TRUE(Button(dialog, kDeconvButton)->isEnabled());

  QLineEdit* format = Field(dialog, kFormatField);
  EXPECT_EQ(QApplication::focusWidget(), format);
  // Clearing one of the needed fields has to disable Deconv again, once more when the focus leaves
  // it.
  format->clear();
  QTest::keyClick(format, Qt::Key_Tab);
  EXPECT_FALSE(Button(dialog, kDeconvButton)->isEnabled());
}

TEST(DeconverterDialog, NonDigitsInFromAreRefusedAndKeepTheFocus) {
  MessageBoxRecorder boxes;
  DeconverterDialog dialog(DefaultDeconvOptions());
  ShowActive(dialog);
  QLineEdit* from = Field(dialog, kFromField);
  from->setFocus();
  // The field opens with its default 0, which would otherwise stand before the typed text.
  from->clear();
  QTest::keyClicks(from, "12a");
  QTest::keyClick(from, Qt::Key_Tab);
  // The box is not expected within the key press itself, so this keeps the event loop turning
  // until it has been recorded or the wait runs out.
  QTRY_COMPARE(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Invalid numeric value");
  EXPECT_EQ(boxes.shown[0].caption, "Rider Erireveduro");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(boxes.shown[0].owner, &dialog);
  EXPECT_EQ(QApplication::focusWidget(), from);
  // The focus is back on the field with its whole text selected, so typing replaces the wrong
  // value at once.
  EXPECT_EQ(from->selectedText(), "12a");
}

TEST(DeconverterDialog, NumericCheckTakesNineCharactersAndRefusesSigns) {
  MessageBoxRecorder boxes;
  DeconverterDialog dialog(DefaultDeconvOptions());
  QLineEdit* to = Field(dialog, kToField);
  // An empty field counts as numeric here; that it keeps Deconv disabled is a separate rule.
  for (const char* text : {"", "0", "12345678"}) {
    to->setText(text);
    dialog.CheckNumericField(to);
    EXPECT_TRUE(boxes.shown.empty()) << text;
  }
  // The check is stricter than the conversion behind it, which would read -5 and a blank before 5
  // as numbers. In the dialog nothing but digits passes.
  for (const char* text : {"-5", "+5", " 5", "5x"}) {
    // Emptied for each text, so that the count of one belongs to that text alone.
    boxes.shown.clear();
    to->setText(text);
    dialog.CheckNumericField(to);
    EXPECT_EQ(boxes.shown.size(), 1u) << text;
  }
}

TEST(DeconverterDialog, FileChoosersAskAsDefinedAndFillTheirFields) {
  std::vector<OpenFileRequest> requests;
  std::optional<OpenFileResult> answer = OpenFileResult{"/data/anim.DLT", 1};
  // The callback holds answer by reference, so assigning to it between clicks changes what the
  // next chooser returns. An empty answer stands for a cancelled chooser.
  ScopedOpenFileAnswerer chooser([&](const OpenFileRequest& request) {
    requests.push_back(request);
    return answer;
  });
  DeconverterDialog dialog(OptionsFrom({"picture=/out/f"}));
  QTest::mouseClick(Button(dialog, kDeltafileButton), Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Define delta file");
  ASSERT_EQ(requests[0].filters.size(), 2u);
  EXPECT_EQ(requests[0].filters[0].description, "Delta files");
  EXPECT_EQ(requests[0].filters[0].patterns, "*.DLT");
  EXPECT_EQ(requests[0].filters[1].description, "Other files");
  EXPECT_EQ(requests[0].filters[1].patterns, "*.*");
  // Filters are counted from 1: this is the first of the two, and the 6 in the answer further down
  // is the last of six.
  EXPECT_EQ(requests[0].initialFilter, 1);
  EXPECT_TRUE(requests[0].fileMustExist);
  EXPECT_TRUE(requests[0].refuseReadOnly);
  EXPECT_EQ(requests[0].owner, &dialog);
  EXPECT_EQ(Field(dialog, kDeltafileField)->text(), "/data/anim.DLT");
  // A path taken from the chooser updates Deconv at once, without waiting for the field to lose
  // the focus as typed text does.
  EXPECT_TRUE(Button(dialog, kDeconvButton)->isEnabled());

  answer = OpenFileResult{"/out/new", 6};
  QTest::mouseClick(Button(dialog, kPictureButton), Qt::LeftButton);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].title, "Define picture file");
  const std::vector<std::pair<std::string, std::string>> filters = {{"Bitmap files", "*.BMP;*.DIB;*.RLE"},
                                                                    {"IFF files", "*.IFF"},
                                                                    {"Targa files", "*.TGA"},
                                                                    {"PCX files", "*.PCX"},
                                                                    {"PNG files", "*.PNG"},
                                                                    {"Other files", "*.*"}};
  ASSERT_EQ(requests[1].filters.size(), filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(requests[1].filters[i].description, filters[i].first);
    EXPECT_EQ(requests[1].filters[i].patterns, filters[i].second);
  }
  EXPECT_FALSE(requests[1].fileMustExist);
  EXPECT_FALSE(requests[1].refuseReadOnly);
  EXPECT_FALSE(requests[0].forOutput);
  EXPECT_TRUE(requests[1].forOutput);  // its button says "Save"
  EXPECT_EQ(Field(dialog, kPictureField)->text(), "/out/new");

  // A numbered picture gives the prefix, its number cut off as the
  // converter's chooser does.
  answer = OpenFileResult{"/out/f000.bmp", 1};
  QTest::mouseClick(Button(dialog, kPictureButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kPictureField)->text(), "/out/f");
  answer = OpenFileResult{"/out/new", 1};
  // Gives the field a value of its own again, so that the cancelled and the overlong choice below
  // can be seen to leave it alone.
  QTest::mouseClick(Button(dialog, kPictureButton), Qt::LeftButton);

  answer.reset();  // cancelled: nothing changes
  QTest::mouseClick(Button(dialog, kPictureButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kPictureField)->text(), "/out/new");

  // A path the run could not take whole is not taken.
  answer = OpenFileResult{"/" + std::string(259, 'p'), 1};
  QTest::mouseClick(Button(dialog, kPictureButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kPictureField)->text(), "/out/new");
  answer = OpenFileResult{"/" + std::string(258, 'p'), 1};
  QTest::mouseClick(Button(dialog, kPictureButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kPictureField)->text().size(), 259);
}

// Deconv writes the key frame; every later frame is a step of its own from
// the event loop, which this lets run until the run has ended.
void WaitForTheRun(DeconverterDialog& dialog) {
  // Thirty seconds at most, so a run that never ends fails the test instead of hanging it.
  QDeadlineTimer deadline(30000);
  while (DeconversionUnderWay(dialog.Run()) && !deadline.hasExpired()) QCoreApplication::processEvents();
  EXPECT_FALSE(DeconversionUnderWay(dialog.Run())) << "the run did not end";
}

// A run through the real dialog, with the user's commands arriving between
// its steps.
class DialogRun : public testing::Test {
 protected:
  // Five frames and the closing delta, so a full run leaves six pictures; the counts of 6 below
  // come from here. The frames are small to keep a run short.
  void SetUp() override {
    fs::create_directories(folder_ / "out");
    std::vector<Dib> frames;
    for (int k = 0; k < 5; ++k) frames.push_back(MakeFrame(9, 4, k));
    WriteDeltaFile(folder_ / "anim.DLT", frames, kTypeWord);
  }
  DeconvOptions Options() const {
    // Just the two file names are set; the name format and both limits keep their defaults, so To
    // does not cut the run.
    return OptionsFrom({"delta=" + (folder_ / "anim.DLT").string(), "picture=" + (folder_ / "out" / "f").string()});
  }
  std::size_t Written() const { return FileNamesIn(folder_ / "out").size(); }
  TempFolder temp_;
  fs::path folder_ = temp_.path();
};

TEST_F(DialogRun, DeconvRunsAndLeavesTheControlsAsBefore) {
  MessageBoxRecorder boxes;
  DeconverterDialog dialog(Options());
  QTest::mouseClick(Button(dialog, kDeconvButton), Qt::LeftButton);
  // When the click returns only the key frame has been written; the other five pictures need the
  // event loop.
  WaitForTheRun(dialog);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Written(), 6u);
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(kStatusLine))->text(), "End of deconversion");
  EXPECT_TRUE(Button(dialog, kDeconvButton)->isEnabled());
  EXPECT_TRUE(Field(dialog, kFormatField)->isEnabled());
  EXPECT_FALSE(Button(dialog, kCancelButton)->isEnabled());
}

// While the run lasts, a bar under the status line counts the pictures
// written of those the file holds ("2 of 6": the key frame's and one a delta
// chunk), or of those up to To; it goes when the run ends.
TEST_F(DialogRun, AProgressBarCountsThePicturesWritten) {
  // In the second case the numbers 10, 11 and 12 are three pictures of the six in the file, so the
  // total shown has to be the smaller of what the file holds and what the limits allow.
  const struct {
    std::vector<std::string> extra;
    std::vector<std::string> texts;
  } cases[] = {
      {{}, {"1 of 6", "2 of 6", "3 of 6", "4 of 6", "5 of 6", "6 of 6"}},
      {{"from=10", "to=12"}, {"1 of 3", "2 of 3", "3 of 3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"delta=" + (folder_ / "anim.DLT").string(),
                                          "picture=" + (folder_ / "out" / "f").string()};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    MessageBoxRecorder boxes;
    DeconverterDialog dialog(OptionsFrom(arguments));
    auto* bar = dialog.findChild<QProgressBar*>("progress");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHidden());
    std::vector<std::string> texts;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] {
      // Leaves out the changes made while the bar is hidden or set back to zero, so just the steps
      // that a user could see are collected.
      if (!bar->isHidden() && bar->value() > 0) texts.push_back(bar->text().toStdString());
    });
    QTest::mouseClick(Button(dialog, kDeconvButton), Qt::LeftButton);
    WaitForTheRun(dialog);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(texts, c.texts);
    EXPECT_TRUE(bar->isHidden());
    const QRect status = dialog.Control(kStatusLine)->geometry();
    // The bar has to stand between the status line and the row of buttons without covering either.
    EXPECT_GE(bar->geometry().top(), status.bottom());
    EXPECT_LT(bar->geometry().bottom(), Button(dialog, kDeconvButton)->geometry().top());
  }
}

TEST_F(DialogRun, EnterInAFieldPressesDeconvWhichStaysDisabledDuringTheRun) {
  MessageBoxRecorder boxes;
  boxes.answers = {AnswerNo};
  DeconverterDialog dialog(Options());
  ShowActive(dialog);
  Field(dialog, kToField)->setFocus();
  // Starts as true, so the test fails if the question is never shown and the callback never runs.
  bool deconvEnabledDuringRun = true;
  boxes.onBox = [&](const MessageBoxShown&) { deconvEnabledDuringRun = Button(dialog, kDeconvButton)->isEnabled(); };
  // Posted before the run starts but delivered by the event loop after it, when Cancel is enabled.
  // A click on a disabled button does nothing, so a direct call at this point would have no
  // effect.
  PostCall(&dialog, [&dialog] { Button(dialog, kCancelButton)->click(); });
  QTest::keyClick(Field(dialog, kToField), Qt::Key_Return);
  WaitForTheRun(dialog);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_FALSE(deconvEnabledDuringRun);
  // The answer was No, so the run goes on to all six pictures.
  EXPECT_EQ(Written(), 6u);
}

// A run disables the focused Deconv, so the focus moves on (to Close); Enter
// stays Deconv's all the same: during the run it does nothing, after it it
// runs again, and it never closes the dialog.
TEST_F(DialogRun, EnterIsDeconvWhereverTheRunLeftTheFocus) {
  MessageBoxRecorder boxes;
  DeconverterDialog dialog(Options());
  ShowActive(dialog);
  Button(dialog, kDeconvButton)->setFocus();
  int finished = 0;
  QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
  QWidget* focusDuringRun = nullptr;
  PostCall(&dialog, [&focusDuringRun] {
    focusDuringRun = QApplication::focusWidget();
    // Sent to whatever holds the focus in mid-run. The focus is on Close, so without the special
    // handling of Enter this would press it and bring up the cancel question, which the empty box
    // list below rules out.
    QTest::keyClick(focusDuringRun, Qt::Key_Return);
  });
  QTest::keyClick(Button(dialog, kDeconvButton), Qt::Key_Return);
  WaitForTheRun(dialog);
  EXPECT_EQ(focusDuringRun, dialog.Control(kCloseButton));
  EXPECT_TRUE(boxes.shown.empty()) << "Enter during the run reached a closing button";
  EXPECT_EQ(Written(), 6u);

  // The first run's files are removed so that six files at the end can only come from a second
  // run.
  for (const std::string& name : FileNamesIn(folder_ / "out")) fs::remove(folder_ / "out" / name);
  QWidget* focusAfterRun = QApplication::focusWidget();
  ASSERT_NE(focusAfterRun, nullptr);
  QTest::keyClick(focusAfterRun, Qt::Key_Return);
  WaitForTheRun(dialog);
  // A dialog ended by Enter would have sent this signal, even if its window were shown again
  // afterwards.
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Written(), 6u) << "Enter after the run did not run again";
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DialogRun, CancelDuringTheRunAskedYesWritesOneMoreFile) {
  MessageBoxRecorder boxes;
  boxes.answers = {AnswerYes};
  DeconverterDialog dialog(Options());
  // Stays false unless the question is shown, so a run that never asks fails here too. During a
  // run the fields and Deconv are off, while Cancel and Close have to stay usable.
  bool disabledDuringRun = false;
  boxes.onBox = [&](const MessageBoxShown&) {
    disabledDuringRun = !Button(dialog, kDeconvButton)->isEnabled() && !Field(dialog, kPictureField)->isEnabled() &&
                        Button(dialog, kCancelButton)->isEnabled() && Button(dialog, kCloseButton)->isEnabled();
  };
  // The click waits in the queue until the step after the key frame.
  PostCall(&dialog, [&dialog] { Button(dialog, kCancelButton)->click(); });
  QTest::mouseClick(Button(dialog, kDeconvButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to cancel the deconversion?");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Question);
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(boxes.shown[0].owner, &dialog);
  EXPECT_TRUE(disabledDuringRun);
  // The key frame was there when the question came up; Yes lets the frame of that step be written
  // and then stops the run.
  EXPECT_EQ(Written(), 2u);
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(kStatusLine))->text(), "End of deconversion");
}

// The run waits for the answer: no frame is written while the question is
// open, however long the event loop runs meanwhile.
TEST_F(DialogRun, NoFrameIsWrittenWhileTheCancelQuestionIsOpen) {
  MessageBoxRecorder boxes;
  boxes.answers = {AnswerNo};
  DeconverterDialog dialog(Options());
  std::size_t writtenAtTheQuestion = 0, writtenWhileOpen = 0;
  boxes.onBox = [&](const MessageBoxShown&) {
    writtenAtTheQuestion = Written();
    // Stands in for the loop a real message box runs while it waits. A step left in the queue
    // would be carried out here and write another picture.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    writtenWhileOpen = Written();
  };
  PostCall(&dialog, [&dialog] { Button(dialog, kCancelButton)->click(); });
  QTest::mouseClick(Button(dialog, kDeconvButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // Just the key frame: the question arrived before the second picture.
  EXPECT_EQ(writtenAtTheQuestion, 1u);
  EXPECT_EQ(writtenWhileOpen, 1u);
  EXPECT_EQ(Written(), 6u);
}

TEST_F(DialogRun, EscapeDuringTheRunAskedNoLetsItGoOn) {
  MessageBoxRecorder boxes;
  boxes.answers = {AnswerNo};
  DeconverterDialog dialog(Options());
  ShowActive(dialog);
  // A QDialog closes on Escape by default. During a run the key has to ask the same question as
  // the buttons, and after No the dialog has to be still open.
  PostCall(&dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QTest::mouseClick(Button(dialog, kDeconvButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to cancel the deconversion?");
  EXPECT_EQ(Written(), 6u);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogRun, CloseDuringTheRunAskedYesEndsTheDialogAfterTheRun) {
  MessageBoxRecorder boxes;
  boxes.answers = {AnswerYes};
  DeconverterDialog dialog(Options());
  int result = -1;
  QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
  // Deconv first; the close box waits in the queue until the step after the key frame.
  PostCall(&dialog, [&dialog] { Button(dialog, kDeconvButton)->click(); });
  // The order of the two posts matters: a close that came first would find no run and end the
  // dialog without a question.
  PostCall(&dialog, [&dialog] { dialog.close(); });
  // exec returns only once the dialog has ended, so the checks after it see the state left behind:
  // one more picture after the key frame, and no run under way.
  EXPECT_EQ(dialog.exec(), 0);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(Written(), 2u);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(dialog.Run().deconverting);
}

TEST(DeconverterOptions, MatchByNameInAnyCaseFollowedByEquals) {
  struct Case {
    const char* argument;
    int matched;
    int option;
    const char* value;
  } cases[] = {
      {"delta=C:\\a.dlt", 1, kOptionDelta, "C:\\a.dlt"},
      {"PICTURE=/out/f", 1, kOptionPicture, "/out/f"},
      {"FoRmAt=%d.bmp", 1, kOptionFormat, "%d.bmp"},
      {"from=5", 1, kOptionFrom, "5"},
      {"TO=", 1, kOptionTo, ""},
      {"to==3", 1, kOptionTo, "=3"},
      {"C:\\a.dlt", 0, 0, nullptr},
      {"DELTA", 0, 0, nullptr},
      {"DELTAS=x", 0, 0, nullptr},
      {"DELT=x", 0, 0, nullptr},
      {"=x", 0, 0, nullptr},
      {"", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    DeconvOptions options = DefaultDeconvOptions();
    // Kept to show that an argument that does not match leaves every option as it was, both its
    // value and its set flag.
    const DeconvOptions before = options;
    EXPECT_EQ(MatchDeconvOption(options, c.argument), c.matched) << c.argument;
    if (c.matched) {
      EXPECT_TRUE(options[c.option].set) << c.argument;
      EXPECT_EQ(options[c.option].value, c.value) << c.argument;
    } else {
      for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].value, before[i].value) << c.argument;
        EXPECT_EQ(options[i].set, before[i].set) << c.argument;
      }
    }
  }
  const DeconvOptions defaults = DefaultDeconvOptions();
  // Delta and picture have no default, which is why the dialog opens with those fields empty.
  EXPECT_FALSE(defaults[kOptionDelta].set);
  EXPECT_FALSE(defaults[kOptionPicture].set);
  EXPECT_EQ(defaults[kOptionFormat].value, "%03d.PIC");
  EXPECT_EQ(defaults[kOptionFrom].value, "0");
  EXPECT_EQ(defaults[kOptionTo].value, "1000000");
}

TEST(DeconverterOptions, BareArgumentShowsUnknownArgumentWithoutOwner) {
  MessageBoxRecorder boxes;
  DeconvOptions options = DefaultDeconvOptions();
  char program[] = "unseq", good[] = "from=3", bare[] = "C:\\a.dlt", later[] = "to=9";
  // No dialog exists while the arguments are read, so the box has no owner window.
  QtHost ownerless;
  char* argv[] = {program, good, bare, later, nullptr};
  // Reading stops at the first argument that is no option. The count of 4 leaves out the closing
  // null pointer, as the count given to main does.
  EXPECT_FALSE(ReadDeconvArguments(options, 4, argv, ownerless));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Unknown argument");
  EXPECT_EQ(boxes.shown[0].caption, "Rider Erireveduro");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(boxes.shown[0].owner, nullptr);
  EXPECT_EQ(options[kOptionTo].value, "1000000");  // nothing after it is read

  boxes.shown.clear();
  char* fine[] = {program, good, later, nullptr};
  EXPECT_TRUE(ReadDeconvArguments(options, 3, fine, ownerless));
  EXPECT_TRUE(boxes.shown.empty());
}

// The program itself: a second start while one runs brings the first to
// the top and ends at once with 0, opening no second dialog.
pid_t StartUnseq(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {UNSEQ_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // Holds pointers into the strings of all, so it may be filled only after that list is complete;
  // adding to the list later could move the strings.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Takes the program by its path, without a search through PATH. The child gets its own copy of
  // the arguments, so the local strings may go when this returns.
  if (posix_spawn(&pid, UNSEQ_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits up to `seconds` for the program to end; its exit code, or -1.
int WaitForExit(pid_t pid, int seconds) {
  // Twenty looks a second, 50 ms apart. waitpid with WNOHANG returns 0 while the child still runs,
  // so the loop goes on until the child has ended or the time is up.
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(50000);
  }
  return -1;
}

TEST(DeconverterProgram, SecondStartEndsAtOnceWhileTheFirstRuns) {
  // A fresh folder keeps this pair of processes apart from any deconverter already running for the
  // user. Its path has to be short, because the address of a local socket has room for only about
  // a hundred bytes.
  const ShortTempFolder runtimeFolder;
  ASSERT_FALSE(runtimeFolder.path().empty());
  const fs::path& runtime = runtimeFolder.path();
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The final 0 leaves a platform already chosen in the environment as it is.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the programs need no display either
  const std::string socketName = InstanceSocketName(kUnseqClass, kDeconverterTitle);
  const pid_t first = StartUnseq({});
  ASSERT_GT(first, 0);
  bool listening = false;
  // Waits up to 10 seconds for the first program's socket. A second one started before that could
  // find no running instance and open a dialog of its own. Both places are looked at, as the name
  // may be a full path or relative to the folder.
  for (int i = 0; i < 200 && !listening; ++i) {
    usleep(50000);
    listening = fs::exists(socketName) || fs::exists(runtime / socketName);
  }
  EXPECT_TRUE(listening) << socketName;
  // The bare argument would normally bring up the Unknown argument box. Ending at once with 0
  // therefore shows that the running instance is looked for before the arguments are judged.
  const pid_t second = StartUnseq({"delta=/nothing.dlt", "bare-argument"});
  ASSERT_GT(second, 0);
  const int exitCode = WaitForExit(second, 20);
  EXPECT_EQ(exitCode, 0);
  int status = 0;
  // The second program did not end by itself, so it is killed and collected here to leave no
  // process behind.
  if (exitCode == -1) {
    kill(second, SIGKILL);
    waitpid(second, &status, 0);
  }
  // A result of 0 means the first program is still running, which is the other half of the rule:
  // the second start must not end it.
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first deconverter ended";
  kill(first, SIGTERM);
  waitpid(first, &status, 0);
  // The environment belongs to the whole test process, so later tests must not inherit a folder
  // that is about to be removed.
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
