// The converter's start-up and dialog on the offscreen platform: options and
// settings, the hand-over from the renderer end to end, and the dialog's
// controls, choosers, checks and commands driven through its real widgets.
// Boxes are answered through the services module, the player's start is
// recorded through the program-start hook.
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/conversion_run.h"
#include "convert/converter_dialog.h"
#include "convert/converter_startup.h"
#include "convert/converter_state.h"
#include "convert/tests/run_fixtures.h"
#include "exec/profile.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/message_box.h"
#include "exec/qt/program_start.h"
#include "exec/qt/qt_host.h"
#include "tests/message_box_recorder.h"
#include "tests/qt_test_application.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// This dynamic initialiser runs before the tests start, so the registration is in place by then.
// The pointer itself is not used again in these tests.
const auto* const kQtEnvironment = AddQtTestApplication("converter_app_tests");

// One recorded call of the program-start hook. Program and arguments stay apart, so a test can
// check the player's path and its switches separately.
struct StartedProgram {
  std::string program;
  std::vector<std::string> arguments;
};

// One test's world: a settings folder of its own, a working folder, every
// box answered and recorded, every program start recorded.
class ConverterAppTest : public ::testing::Test, protected MessageBoxRecorder {
 protected:
  // The settings folder lies inside the temporary folder, so no test reads or writes the user's
  // own settings. `options` is initialised before this variable is set, because members are
  // initialised in the order they are declared.
  ConverterAppTest() : settings_("XDG_CONFIG_HOME", (folder.path() / "config").c_str()) {
    // The current folder belongs to the whole process, so the old one is kept for the destructor.
    // Bare output names such as "walk.dlt" then resolve inside the temporary folder, where the
    // tests look for them.
    previousFolder_ = fs::current_path();
    fs::current_path(folder.path());
    // The hook stands in for the real start, and returning true reports that the program started.
    // It holds `this`, so it must not outlive the fixture.
    SetProgramStartHook([this](const std::string& program, const std::vector<std::string>& arguments) {
      started.push_back({program, arguments});
      return true;
    });
  }
  ~ConverterAppTest() override {
    // The hook is replaced first, because the old one points into this object. The old current
    // folder is restored here in the body, before the members are destroyed, so the process is not
    // standing in the temporary folder when that goes.
    SetProgramStartHook({});
    fs::current_path(previousFolder_);
  }

  // The fallback "<missing>" tells a key that was never written from one that was emptied. After a
  // hand-over LastPic reads "", while a key nobody wrote reads "<missing>".
  std::string Ini(const std::string& key) {
    return GetProfileString(kConverterIni, kConverterSection, key, "<missing>", 1024);
  }
  // A failed ASSERT in a helper returns only from the helper. The test is marked as failed but its
  // body goes on.
  void SetIni(const std::string& key, const std::string& value) {
    ASSERT_TRUE(WriteProfileString(kConverterIni, kConverterSection, key, value));
  }
  // Gives the texts in the order the boxes came up, so one comparison checks number, wording and
  // order together.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageBoxShown& box : shown) texts.push_back(box.text);
    return texts;
  }

  // Must stay ahead of `settings_`, whose value is built from this path. Members are destroyed in
  // reverse, so the folder also goes after the environment setting.
  TempFolder folder;
  // Filled by the hook in call order. An empty list means that no player start was attempted.
  std::vector<StartedProgram> started;
  // The outcome of a start or a dialog. Tests hand it in and read `failed` and `handOver`
  // afterwards, and it keeps its values between passes unless a test resets it.
  ConverterState run;
  // Used by tests that match options, read settings or build a dialog directly. RunConverterMain
  // does not take this table, so changes made here do not reach a start made through it.
  ConverterOptionTable options = StartConverterOptions();

 private:
  ScopedEnv settings_;
  fs::path previousFolder_;
};

// Calls the converter's main function as a command line would. The list is taken by value because
// the program name is put in front and the pointers refer into these very strings.
int RunConverterMain(ConverterState& run, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "deltaconv");
  std::vector<char*> argv;
  // The pointers are collected only after the insert, since moving the strings would leave them
  // dangling. One argument gives argc 2 and three pointers: the program name, the argument and the
  // closing null.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ConverterMain(static_cast<int>(arguments.size()), argv.data(), run);
}

// Runs `act` on the converter dialog once its modal loop runs.
void ActWhenDialogRuns(const std::function<void(ConverterDialog*)>& act) {
  // Null until a modal widget is active, and the cast also gives null when that widget is not the
  // converter dialog, for instance a message box.
  auto* dialog = qobject_cast<ConverterDialog*>(QApplication::activeModalWidget());
  if (dialog && dialog->isVisible()) {
    act(dialog);
  } else {
    // Looks again after 5 ms, for as long as an event loop runs. `act` is captured by copy,
    // because the caller's reference is gone when the timer fires.
    QTimer::singleShot(5, [act] { ActWhenDialogRuns(act); });
  }
}
void WhenDialogRuns(std::function<void(ConverterDialog*)> act) {
  // Only queues the call, so it has to come before the blocking start or exec(). Unless the dialog
  // ends by itself, `act` must close it, or that call never returns.
  QTimer::singleShot(0, [act] { ActWhenDialogRuns(act); });
}

// Lets the dialog's event loop run until the conversion it started has ended.
void WaitForTheRun(const ConverterDialog& dialog) {
  // Gives up after 20 seconds with a failure but lets the test go on. With no run under way it
  // returns at once, so callers must check the outcome too.
  EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.Converting(); }, 20000));
}

// These lookups give null when the id belongs to another kind of widget. Most callers use the
// result unchecked, so an id has to match its helper.
QLineEdit* Field(const ConverterDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id)); }
QPushButton* Button(const ConverterDialog& dialog, int id) { return qobject_cast<QPushButton*>(dialog.Control(id)); }
QComboBox* TypeList(const ConverterDialog& dialog) {
  return qobject_cast<QComboBox*>(dialog.Control(kControlTypeList));
}

// ---------------------------------------------------------------------------
// Options and settings

TEST_F(ConverterAppTest, OptionsMatchTheirNameInAnyCaseFollowedByEquals) {
  // `matched` is the expected return value, and option -1 marks a row that must match nothing. The
  // option name has to be complete and followed directly by "=", while an empty value, as in
  // "lastindex=", still counts. The byte C1 in the last row is "A" (41 hex) with its top bit set,
  // so a comparison that ignored that bit would wrongly accept it.
  const struct {
    const char* argument;
    int matched;
    int option;
    const char* value;
  } cases[] = {
      {"name=C:\\anim\\walk", 1, kOptionName, "C:\\anim\\walk"},
      {"TO=out.dlt", 1, kOptionTo, "out.dlt"},
      {"Format=%04d.bmp", 1, kOptionFormat, "%04d.bmp"},
      {"FIRSTINDEX=5", 1, kOptionFirstIndex, "5"},
      {"lastindex=", 1, kOptionLastIndex, ""},
      {"DeltaType=2", 1, kOptionDeltaType, "2"},
      {"QUIET=1", 1, kOptionQuiet, "1"},
      {"NAMES=x", 0, -1, nullptr},
      {"NAME", 0, -1, nullptr},
      {"=x", 0, -1, nullptr},
      {"N\xC1ME=x", 0, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // A fresh table for each row, so a `set` flag can come only from this row's argument.
    options = StartConverterOptions();
    EXPECT_EQ(MatchOption(options, c.argument), c.matched);
    // Rows with option -1 have no entry to look at, and -1 must not be used as an index.
    if (c.option >= 0) {
      EXPECT_TRUE(options[c.option].set);
      EXPECT_EQ(options[c.option].value, c.value);
    }
  }
  // When an option is given twice the later value replaces the earlier one, here "b" over "a".
  options = StartConverterOptions();
  MatchOption(options, "TO=a");
  MatchOption(options, "TO=b");
  EXPECT_EQ(options[kOptionTo].value, "b");
}

TEST_F(ConverterAppTest, DefaultOutputIsThePrefixFilePartInTheCurrentFolder) {
  const struct {
    const char* prefix;
    const char* output;
  } cases[] = {{"/anim/walk", "walk.dlt"}, {"C:\\anim\\walk", "walk.dlt"}, {"walk", "walk.dlt"}, {"/anim/", ".dlt"}};
  // Both "/" and "\" end the folder part. A prefix ending in a separator has an empty file part,
  // so only the extension ".dlt" is left.
  for (const auto& c : cases) EXPECT_EQ(DefaultOutputName(c.prefix), c.output) << c.prefix;
}

TEST_F(ConverterAppTest, SettingsFillTheOptionsAndGoYesEntersHandOver) {
  // Stands for what the renderer leaves behind. No output key is written, so the output name
  // checked below has to be derived.
  SetIni("LastPic", "/anim/walk");
  SetIni("Format", "%04d.tga");
  SetIni("FirstFrame", "3");
  SetIni("LastFrame", "9");
  SetIni("Go", "YES");
  ReadHandOverSettings(options, run);
  EXPECT_EQ(options[kOptionName].value, "/anim/walk");
  EXPECT_TRUE(options[kOptionName].set);
  // Derived from LastPic: the folder of "/anim/walk" is dropped and ".dlt" added, and the option
  // counts as set like one that was given.
  EXPECT_EQ(options[kOptionTo].value, "walk.dlt");
  EXPECT_TRUE(options[kOptionTo].set);
  EXPECT_EQ(options[kOptionFormat].value, "%04d.tga");
  EXPECT_EQ(options[kOptionFirstIndex].value, "3");
  EXPECT_EQ(options[kOptionLastIndex].value, "9");
  EXPECT_TRUE(run.handOver);
  // Reading the settings uses the request up. Go is turned to NO at once, so the next start does
  // not enter the hand-over again.
  EXPECT_EQ(Ini("Go"), "NO");
}

TEST_F(ConverterAppTest, MissingSettingsKeepTheDefaultsAndLowerCaseGoIsLeftAlone) {
  // Nothing has been written yet, so this pass shows the built-in defaults, with the name option
  // still unset.
  ReadHandOverSettings(options, run);
  EXPECT_FALSE(options[kOptionName].set);
  EXPECT_EQ(options[kOptionFormat].value, "%03d.PIC");
  EXPECT_EQ(options[kOptionLastIndex].value, "1000000");
  EXPECT_FALSE(run.handOver);

  // Unlike option names, the value of Go is compared with its case. "yes" is no request, and it is
  // also not rewritten to NO.
  SetIni("Go", "yes");
  ReadHandOverSettings(options, run);
  EXPECT_FALSE(run.handOver);
  EXPECT_EQ(Ini("Go"), "yes");
}

TEST_F(ConverterAppTest, ArgumentsIgnoreTheSettingsAndBadOnesAreReported) {
  SetIni("LastPic", "/anim/walk");
  SetIni("Go", "YES");
  std::string prefixShown;
  // The reference captures hold because RunConverterMain blocks until the dialog ends. Without the
  // reject() it would never return.
  WhenDialogRuns([&](ConverterDialog* dialog) {
    prefixShown = Field(*dialog, kControlPictureField)->text().toStdString();
    dialog->reject();
  });
  // "name" and "QUIET" are accepted, so the single box checked below comes from "bogus=1" alone.
  // The start goes on after the report, and the return value is 0 although the run is marked as
  // failed.
  EXPECT_EQ(RunConverterMain(run, {"name=/x/run", "bogus=1", "QUIET=1"}), 0);
  EXPECT_EQ(prefixShown, "/x/run");
  EXPECT_FALSE(run.handOver);
  // With arguments present the settings are not read at all. The request stays in place for a
  // later start without arguments.
  EXPECT_EQ(Ini("Go"), "YES");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kInvalidOptionMessage);
  EXPECT_EQ(shown[0].caption, kConverterCaption);
  EXPECT_EQ(shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(shown[0].owner, nullptr);
  // Leaving the dialog by its close command counts as a failure: no LastDelta.
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(Ini("LastDelta"), "<missing>");
  EXPECT_TRUE(started.empty());
}

// ---------------------------------------------------------------------------
// The hand-over from the renderer

class HandOverTest : public ConverterAppTest {
 protected:
  // Writes the keys a renderer leaves and makes the picture folder, but no pictures; each test
  // adds its own. The pictures lie in "pics" while the output goes to the current folder, so the
  // two do not mix.
  void HandOver(int first, int last) {
    fs::create_directories(folder.path() / "pics");
    prefix = (folder.path() / "pics" / "walk").string();
    SetIni("LastPic", prefix);
    SetIni("Format", "%03d.bmp");
    SetIni("FirstFrame", std::to_string(first));
    SetIni("LastFrame", std::to_string(last));
    SetIni("Go", "YES");
  }
  // Index 5 gives prefix + "005.bmp", the same pattern HandOver stores as Format. HandOver has to
  // run first, because it sets the prefix.
  bool PictureExists(int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d.bmp", index);
    return fs::exists(prefix + number);
  }

  // Folder and name start without the number. It keeps its "/" separators even where a test stores
  // another spelling in the settings.
  std::string prefix;
};

TEST_F(HandOverTest, ConvertsWithoutAKeystrokeDeletesThePicturesAndStartsThePlayer) {
  // The first number is larger than the last, so the run has to count downwards.
  HandOver(4, 2);  // a reversed range: pictures 4, 3, 2
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 3; ++i) pictures.push_back(PatternPicture(6, 4, i));
  // The step of -1 writes pictures[0] as 004, pictures[1] as 003 and pictures[2] as 002. The
  // expected frames below can then follow the order of the vector.
  WriteSequence(prefix, 4, pictures, -1);
  WriteFile(prefix + "005.bmp", pictures[0].BmpFile());   // outside the range: kept
  WriteFile(folder.path() / "walk.dlt", Bytes{1, 2, 3});  // overwritten without a question
  // Fields remembered from the dialog do not mix into a hand-over.
  SetIni("NameFormat", "%05d.png");
  SetIni("Type", "5");
  SetIni("Output", "other.flc");

  // No action is queued for the dialog, so this call returns only if the hand-over starts,
  // finishes and closes by itself.
  EXPECT_EQ(RunConverterMain(run, {}), 0);
  EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0].text);
  EXPECT_FALSE(run.failed);

  const fs::path output = folder.path() / "walk.dlt";
  std::vector<Bytes> expected;
  for (const TestPicture& picture : pictures) expected.push_back(picture.FramePixels());
  // The file ends with a delta that leads back to the first picture, so three pictures decode to
  // four frames, the last equal to the first.
  expected.push_back(pictures[0].FramePixels());
  EXPECT_EQ(DecodeDeltaFile(output), expected);
  // A hand-over writes DWord deltas.
  EXPECT_EQ(ReadFile(output)[12 + 8 + 16 + 8 + 4], 2);

  // The output option was the bare name "walk.dlt", but the full path is stored, so the player
  // does not depend on the current folder.
  EXPECT_EQ(Ini("LastDelta"), output.string());
  EXPECT_EQ(Ini("Go"), "NO");
  // The hand-over keys are emptied, not removed: "" is expected here, not "<missing>".
  for (const char* key : {"LastPic", "Format", "FirstFrame", "LastFrame"}) EXPECT_EQ(Ini(key), "") << key;
  // The dialog's own remembered fields are neither used nor changed, and the hand-over does not
  // store its picture under "Picture".
  EXPECT_EQ(Ini("NameFormat"), "%05d.png");
  EXPECT_EQ(Ini("Picture"), "<missing>");
  // Exactly the converted range 4 to 2 is gone. Picture 5 has the same prefix but lies outside,
  // which shows that deletion goes by number and not by name alone.
  EXPECT_FALSE(PictureExists(2));
  EXPECT_FALSE(PictureExists(3));
  EXPECT_FALSE(PictureExists(4));
  EXPECT_TRUE(PictureExists(5));

  ASSERT_EQ(started.size(), 1u);
  // With no base folder in the product settings, the player is expected beside the running
  // program.
  EXPECT_EQ(started[0].program, QCoreApplication::applicationDirPath().toStdString() + "/anivue");
  EXPECT_EQ(started[0].arguments, std::vector<std::string>{"-p"});
}

// A prefix written with Windows separators opens with '/', and the
// deletion takes the files the run converted.
TEST_F(HandOverTest, PicturesNamedWithBackslashesAreConvertedAndDeleted) {
  HandOver(0, 1);
  WriteSequence(prefix, 0, {PatternPicture(4, 4, 0), PatternPicture(4, 4, 1)});
  std::string windowsPrefix = prefix;
  // Only the stored setting gets backslashes. `prefix` keeps its slashes, so PictureExists still
  // looks at the real files.
  std::replace(windowsPrefix.begin(), windowsPrefix.end(), '/', '\\');
  SetIni("LastPic", windowsPrefix);
  EXPECT_EQ(RunConverterMain(run, {}), 0);
  EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0].text);
  // Two pictures and the closing frame.
  EXPECT_EQ(DecodeDeltaFile(folder.path() / "walk.dlt").size(), 3u);
  EXPECT_FALSE(PictureExists(0));
  EXPECT_FALSE(PictureExists(1));
}

TEST_F(HandOverTest, PlayerLiesInTheProductsBaseFolder) {
  // A range from 0 to 0 is one picture, the shortest run that still ends in a player start.
  HandOver(0, 0);
  WriteSequence(prefix, 0, {PatternPicture(4, 4, 0)});
  // This setting takes the place of the program's own folder when the player's path is built. The
  // folder need not exist, because the hook only records the start.
  ASSERT_TRUE(WriteProfileString(kProductIni, "Paths", "Base", "/opt/vork"));
  EXPECT_EQ(RunConverterMain(run, {}), 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, "/opt/vork/anivue");
}

TEST_F(HandOverTest, FailedConversionAsksBeforeDeletingAndStartsNoPlayer) {
  // The casts give the list a single element type, int. Cancel comes first and keeps the pictures;
  // OK then deletes them.
  for (int answer : {static_cast<int>(AnswerCancel), static_cast<int>(AnswerOk)}) {
    SCOPED_TRACE(answer);
    shown.clear();
    // Both passes share one fixture, so the outcome of the first must not show up in the second.
    // HandOver below also sets Go to YES again, which the first pass used up.
    run = ConverterState{};
    options = StartConverterOptions();
    HandOver(0, 2);
    // Picture 0 is missing, so the run fails at its start.
    WriteSequence(prefix, 1, {PatternPicture(4, 4, 1), PatternPicture(4, 4, 2)});
    // Answers are taken in the order the boxes appear.
    answers = {AnswerOk, answer};  // "Cannot load", then the deletion question
    EXPECT_EQ(RunConverterMain(run, {}), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Cannot load " + prefix + "000.bmp");
    EXPECT_EQ(shown[1].text, kDeleteQuestion);
    EXPECT_EQ(shown[1].icon, MessageIcon::Question);
    EXPECT_EQ(shown[1].buttons, MessageButtons::OkCancel);
    // Cancel is the default button, so a stray Enter does not delete pictures after a failed run.
    EXPECT_EQ(shown[1].defaultButton, AnswerCancel);
    EXPECT_EQ(shown[1].owner, nullptr);
    // Pictures and settings go together. After OK both are cleared; after Cancel the files stay
    // and LastPic still names them, so the sequence can be converted later.
    EXPECT_EQ(PictureExists(1), answer != AnswerOk);
    EXPECT_EQ(PictureExists(2), answer != AnswerOk);
    EXPECT_EQ(Ini("LastPic"), answer == AnswerOk ? "" : prefix);
    // Whatever the answer, a run that fails at its first picture leaves no delta file, no
    // LastDelta and no player start.
    EXPECT_EQ(Ini("LastDelta"), "<missing>");
    EXPECT_FALSE(fs::exists(folder.path() / "walk.dlt"));
    EXPECT_TRUE(started.empty());
  }
}

TEST_F(HandOverTest, CancelConfirmedDuringTheRunEndsTheDialogAsAFailedConversion) {
  HandOver(0, 5);
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back(PatternPicture(6, 4, i));
  WriteSequence(prefix, 0, pictures);
  // Cancel is pressed as soon as the run first pumps the dialog's messages.
  WhenDialogRuns([](ConverterDialog* dialog) {
    // The second timer is needed because the dialog is only just visible here. Queued on the
    // dialog, the click is delivered when the run processes events, and it is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, dialog,
                       [dialog] { QTest::mouseClick(Button(*dialog, kControlCancelButton), Qt::LeftButton); });
  });
  answers = {AnswerYes, AnswerCancel};  // confirm Cancel, keep the pictures
  EXPECT_EQ(RunConverterMain(run, {}), 0);
  // The order matters: the question about cancelling comes first, and only the failed run then
  // asks about deleting.
  EXPECT_EQ(Texts(), (std::vector<std::string>{kCancelQuestion, kDeleteQuestion}));
  EXPECT_TRUE(run.failed);
  EXPECT_TRUE(PictureExists(0));
  EXPECT_TRUE(started.empty());
  // The file stays with the frames written, ended by the closing delta.
  const std::vector<Bytes> frames = DecodeDeltaFile(folder.path() / "walk.dlt");
  // At least one picture and the closing frame must be there. An uncancelled run of six pictures
  // would give 6 + 1 = 7 frames, so fewer than 7 shows that it stopped early.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_LT(frames.size(), 7u);
  EXPECT_EQ(frames.back(), frames.front());
}

// ---------------------------------------------------------------------------
// The dialog

class ConverterDialogTest : public ConverterAppTest {
 protected:
  // Shows the dialog and makes it the active window, so focus changes work.
  void Show(ConverterDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    // As in any helper, a failed ASSERT here does not stop the calling test, which would then go
    // on with an inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  // Setting text from code does not make the dialog check its fields again, so callers follow with
  // EnableConvert(). The default range 0 to 2 fits the three pictures of WriteRun(3).
  void Fill(ConverterDialog& dialog, const std::string& prefix, const std::string& output,
            const std::string& first = "0", const std::string& last = "2") {
    Field(dialog, kControlPictureField)->setText(QString::fromStdString(prefix));
    Field(dialog, kControlOutputField)->setText(QString::fromStdString(output));
    Field(dialog, kControlFormatField)->setText("%03d.bmp");
    Field(dialog, kControlFirstField)->setText(QString::fromStdString(first));
    Field(dialog, kControlLastField)->setText(QString::fromStdString(last));
  }
  // Writes walk000.bmp onwards into the current folder and returns the prefix for Fill. Each
  // picture gets its own pattern, so decoded frames can be told apart.
  std::string WriteRun(int count) {
    const std::string prefix = (folder.path() / "walk").string();
    std::vector<TestPicture> pictures;
    for (int i = 0; i < count; ++i) pictures.push_back(PatternPicture(6, 4, i));
    WriteSequence(prefix, 0, pictures);
    return prefix;
  }
};

TEST_F(ConverterDialogTest, FreshStartShowsTheDefaults) {
  // The dialog is never shown; all values come from its construction with an untouched option
  // table.
  ConverterDialog dialog(run, options);
  EXPECT_EQ(dialog.windowTitle().toStdString(), kConverterCaption);
  EXPECT_EQ(Field(dialog, kControlPictureField)->text(), "");
  EXPECT_EQ(Field(dialog, kControlOutputField)->text(), "");
  EXPECT_EQ(Field(dialog, kControlFormatField)->text(), "%03d.PIC");
  EXPECT_EQ(Field(dialog, kControlFirstField)->text(), "0");
  EXPECT_EQ(Field(dialog, kControlLastField)->text(), "1000000");
  EXPECT_EQ(TypeList(dialog)->currentText(), "DWord Delta");
  // An ASSERT, because the entries read below exist only if the count is right.
  ASSERT_EQ(TypeList(dialog)->count(), 5);
  EXPECT_EQ(TypeList(dialog)->itemText(0), "Byte Delta");
  EXPECT_EQ(TypeList(dialog)->itemText(3), "Autodesk FLI");
  EXPECT_EQ(TypeList(dialog)->itemText(4), "Autodesk FLC");
  // Convert needs a picture and an output name, and both are empty. Cancel waits for a run, Play
  // for a finished file.
  EXPECT_FALSE(Button(dialog, kControlConvertButton)->isEnabled());
  EXPECT_FALSE(Button(dialog, kControlCancelButton)->isEnabled());
  EXPECT_FALSE(Button(dialog, kControlPlayButton)->isEnabled());
  EXPECT_EQ(Field(dialog, kControlPictureField)->maxLength(), 260);
  // Eight characters hold the default last number, 1000000, which has seven.
  EXPECT_EQ(Field(dialog, kControlFirstField)->maxLength(), 8);
  EXPECT_EQ(Field(dialog, kControlLastField)->maxLength(), 8);
}

TEST_F(ConverterDialogTest, ControlsStandWhereTheirDialogUnitsSay) {
  ConverterDialog dialog(run, options);
  // Positions are in dialog units, and a null text marks a control without a caption to check.
  const struct {
    int id;
    const char* text;
    int x, y, width, height;
  } cases[] = {
      {kControlPictureButton, "&Picture", 5, 5, 40, 14},   {kControlPictureField, nullptr, 50, 5, 150, 12},
      {kControlDeltaButton, "&Deltafile", 5, 25, 40, 14},  {kControlOutputField, nullptr, 50, 25, 150, 12},
      {kControlFormatField, nullptr, 50, 45, 150, 12},     {kControlFirstField, nullptr, 50, 65, 50, 12},
      {kControlLastField, nullptr, 150, 65, 50, 12},       {kControlStatusLine, nullptr, 50, 105, 150, 8},
      {kControlConvertButton, "Co&nvert", 5, 125, 40, 14}, {kControlPlayButton, "&Play", 85, 125, 35, 14},
      {kControlCancelButton, "&Cancel", 160, 125, 40, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* control = dialog.Control(c.id);
    ASSERT_NE(control, nullptr);
    // The expected pixels are worked out from the dialog itself, so the check holds whatever font
    // the platform picks.
    EXPECT_EQ(control->geometry(), DialogUnitsToPixels(&dialog, c.x, c.y, c.width, c.height));
    if (c.text) {
      auto* button = qobject_cast<QPushButton*>(control);
      EXPECT_EQ(button->text().toStdString(), c.text);
      // In a Qt dialog a default or auto-default button is pressed by Enter. With both off, Enter
      // in a field starts nothing.
      EXPECT_FALSE(button->isDefault());
      EXPECT_FALSE(button->autoDefault());
    }
  }
  // Only the size of the converted rectangle is compared, since the window's position is not fixed
  // here.
  EXPECT_EQ(dialog.size(), DialogUnitsToPixels(&dialog, 6, 18, 204, 142).size());
  std::vector<std::string> labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    // Controls carry their id as object name, so this leaves out the status line, which is a
    // QLabel as well, and keeps the plain captions.
    if (label->objectName().isEmpty()) labels.push_back(label->text().toStdString());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"F&ormat", "&From", "&To", "T&ype", "Status"}));
}

TEST_F(ConverterDialogTest, TabWalksTheControlsInOrder) {
  ConverterDialog dialog(run, options);
  // Tab skips disabled controls. Convert is therefore enabled through filled fields, and Play and
  // Cancel by hand, so that all eleven stops take part.
  Fill(dialog, "p", "o");
  dialog.EnableConvert();
  Button(dialog, kControlPlayButton)->setEnabled(true);
  Button(dialog, kControlCancelButton)->setEnabled(true);
  Show(dialog);
  Button(dialog, kControlPictureButton)->setFocus();
  std::vector<int> order;
  for (int i = 0; i < 11; ++i) {
    // The id is noted before each Tab, so the first entry is the Picture button that was given the
    // focus above.
    order.push_back(QApplication::focusWidget()->objectName().toInt());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (std::vector<int>{101, 102, 103, 104, 106, 108, 110, 112, 115, 118, 116}));
}

TEST_F(ConverterDialogTest, MnemonicsReachTheirControls) {
  ConverterDialog dialog(run, options);
  Show(dialog);
  // These letters belong to captions, not to the controls themselves: Alt plus the letter hands
  // the focus to the field beside the caption. "T" is taken by "&To", so the type list answers to
  // "Y".
  const struct {
    Qt::Key key;
    int id;
  } labels[] = {{Qt::Key_O, kControlFormatField},
                {Qt::Key_F, kControlFirstField},
                {Qt::Key_T, kControlLastField},
                {Qt::Key_Y, kControlTypeList}};
  for (const auto& c : labels) {
    QTest::keyClick(&dialog, c.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Control(c.id)) << c.id;
  }
  int choosers = 0;
  // Returning no result counts as a cancelled chooser. The title shows that Alt+D reached the
  // Deltafile button and not the Picture button.
  ScopedOpenFileAnswerer chooser([&](const OpenFileRequest& request) {
    EXPECT_EQ(request.title, kDeltaChooserTitle);
    ++choosers;
    return std::optional<OpenFileResult>();
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
  // A button's mnemonic presses it a moment later, as a click would.
  EXPECT_TRUE(QTest::qWaitFor([&] { return choosers == 1; }, 2000));
}

TEST_F(ConverterDialogTest, DeltaTypeOptionSelectsTheListEntry) {
  // The option counts from 1 and the list from 0, so 4 selects the entry at index 3, "Autodesk
  // FLI".
  MatchOption(options, "DELTATYPE=4");
  {
    ConverterDialog dialog(run, options);
    EXPECT_EQ(TypeList(dialog)->currentText(), "Autodesk FLI");
  }
  // 7 lies past the five entries. Nothing is selected then, instead of some nearby type.
  MatchOption(options, "DELTATYPE=7");
  ConverterDialog dialog(run, options);
  EXPECT_EQ(TypeList(dialog)->currentIndex(), -1);
  Fill(dialog, "p", "o");
  // Both names are filled in, so the missing type alone keeps Convert off.
  dialog.EnableConvert();
  EXPECT_FALSE(Button(dialog, kControlConvertButton)->isEnabled());
  Show(dialog);
  TypeList(dialog)->setFocus();
  QTest::keyClick(TypeList(dialog), Qt::Key_Down);  // picks the first entry
  EXPECT_EQ(TypeList(dialog)->currentIndex(), 0);
  // Picking an entry checks the fields again by itself, with no call to EnableConvert().
  EXPECT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());
}

TEST_F(ConverterDialogTest, ConvertFollowsTheFieldsWhenOneLosesTheFocus) {
  ConverterDialog dialog(run, options);
  Show(dialog);
  Field(dialog, kControlOutputField)->setText("out.dlt");
  QLineEdit* prefix = Field(dialog, kControlPictureField);
  prefix->setFocus();
  QTest::keyClicks(prefix, "walk");
  EXPECT_FALSE(Button(dialog, kControlConvertButton)->isEnabled());  // typing alone changes nothing
  // Tab takes the focus away from the field, and that is the moment the dialog checks its fields.
  QTest::keyClick(prefix, Qt::Key_Tab);
  EXPECT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());
  Field(dialog, kControlOutputField)->setFocus();
  Field(dialog, kControlOutputField)->clear();
  // The same check works the other way: leaving the emptied output field turns Convert off again.
  QTest::keyClick(Field(dialog, kControlOutputField), Qt::Key_Tab);
  EXPECT_FALSE(Button(dialog, kControlConvertButton)->isEnabled());
}

TEST_F(ConverterDialogTest, NumberFieldRefusesASignAndKeepsTheFocus) {
  ConverterDialog dialog(run, options);
  Show(dialog);
  QLineEdit* from = Field(dialog, kControlFirstField);
  from->setFocus();
  // The field starts with "0", which has to go, or the typed text would not be exactly "-5".
  from->clear();
  QTest::keyClicks(from, "-5");
  // The field accepts the sign while it is typed; the text is judged only when the focus leaves.
  QTest::keyClick(from, Qt::Key_Tab);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kInvalidNumericValue);
  EXPECT_EQ(shown[0].icon, MessageIcon::Error);
  EXPECT_EQ(shown[0].caption, kConverterCaption);
  EXPECT_EQ(shown[0].owner, &dialog);
  // A refused number marks the shared state as failed even though no conversion was started.
  EXPECT_TRUE(run.failed);
  // Pending events run first, so the check sees where the focus settles and not where Tab had put
  // it.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), from);
  // The whole text is selected, so typing on replaces the refused value.
  EXPECT_EQ(from->selectedText(), "-5");

  shown.clear();
  from->setText("12");
  QTest::keyClick(from, Qt::Key_Tab);
  EXPECT_TRUE(shown.empty());
}

// An empty text passes. Only the first nine characters are looked at, so the "x" in tenth place
// goes unnoticed; the number fields hold at most eight characters, so the dialog cannot produce
// such a text.
TEST_F(ConverterDialogTest, IsNumericFieldTextLooksAtNineCharacters) {
  EXPECT_TRUE(IsNumericFieldText(""));
  EXPECT_TRUE(IsNumericFieldText("00012345"));
  EXPECT_FALSE(IsNumericFieldText("-5"));
  EXPECT_FALSE(IsNumericFieldText("+5"));
  EXPECT_FALSE(IsNumericFieldText("1 2"));
  EXPECT_TRUE(IsNumericFieldText("123456789x"));
}

TEST_F(ConverterDialogTest, StripPictureNumberCutsTheFrameNumberOff) {
  // With a full stop, the digits just before the last one are cut: "run12.frame0034.bmp" loses
  // "0034.bmp" and keeps the "12". Digits in a folder name stay, as in "/anim2/". A digit at the
  // very start is not cut, because no prefix would be left.
  const struct {
    const char* text;
    const char* prefix;
  } cases[] = {
      {"/anim/walk007.PIC", "/anim/walk"},
      {"/anim/walk.PIC", "/anim/walk.PIC"},
      {"/anim2/007.PIC", "/anim2/"},
      {"walk007.PIC", "walk"},
      {"007.PIC", "007.PIC"},  // the digit is the first character
      {"walk007", "walk"},     // no full stop: the leftmost digit
      {"w1alk007", "w"},
      {"walk.P1C", "walk.P"},  // no digits before the full stop: the extension's
      {"run12.frame0034.bmp", "run12.frame"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripPictureNumber(c.text), c.prefix) << c.text;
  // No length limit: a long path keeps everything before its number.
  const std::string longFolder = "/" + std::string(300, 'd') + "/walk";
  // The folder alone has 301 characters, longer than the 260 the picture field holds, so the
  // function must not share that limit.
  EXPECT_EQ(StripPictureNumber(longFolder + "042.bmp"), longFolder);
}

TEST_F(ConverterDialogTest, PictureChooserFillsThePrefix) {
  ConverterDialog dialog(run, options);
  // Stays empty if the chooser never opens, which the ASSERT after the click catches.
  std::optional<OpenFileRequest> asked;
  // The lambda reads this variable by reference, so resetting it later turns the same chooser into
  // a cancelled one.
  std::optional<OpenFileResult> answer = OpenFileResult{"/anim/walk007.PIC", 1};
  ScopedOpenFileAnswerer chooser([&](const OpenFileRequest& request) {
    asked = request;
    return answer;
  });
  QTest::mouseClick(Button(dialog, kControlPictureButton), Qt::LeftButton);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->title, kPictureChooserTitle);
  EXPECT_EQ(asked->owner, &dialog);
  EXPECT_TRUE(asked->fileMustExist);
  EXPECT_EQ(asked->initialFilter, 1);
  // Checked with ASSERT because the loop below indexes the list.
  ASSERT_EQ(asked->filters.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> filters = {{"Bitmap files", "*.BMP;*.DIB;*.RLE"},
                                                                    {"IFF files", "*.IFF"},
                                                                    {"Targa files", "*.TGA"},
                                                                    {"PCX files", "*.PCX"},
                                                                    {"PNG files", "*.PNG"},
                                                                    {"Other files", "*.*"}};
  for (std::size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(asked->filters[i].description, filters[i].first);
    EXPECT_EQ(asked->filters[i].patterns, filters[i].second);
  }
  EXPECT_EQ(Field(dialog, kControlPictureField)->text(), "/anim/walk");

  // Cancelled: the field's own text loses its number all the same.
  Field(dialog, kControlPictureField)->setText("walk007.PIC");
  answer.reset();
  // The answer is now empty, so the new text can only come from the field itself: "walk007.PIC"
  // becomes "walk".
  QTest::mouseClick(Button(dialog, kControlPictureButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kControlPictureField)->text(), "walk");
}

// A picked picture also sets the name format and the range from the
// numbered run around it in its folder: the run then takes those pictures.
TEST_F(ConverterDialogTest, PickedPictureSetsTheFormatAndTheRangeOfItsRun) {
  const std::string prefix = (folder.path() / "walk").string();
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(PatternPicture(6, 4, i));
  WriteSequence(prefix, 3, pictures);       // walk003.bmp to walk006.bmp
  WriteSequence(prefix, 8, {pictures[0]});  // walk008.bmp, after a gap
  ConverterDialog dialog(run, options);
  Field(dialog, kControlOutputField)->setText("walk.dlt");
  // Picks number 5 from the middle of the run, so the range has to be found in both directions:
  // down to 3 and up to 6. The gap at 7 ends it, and picture 8 stays out.
  ScopedOpenFileAnswerer chooser([&](const OpenFileRequest&) {
    return std::optional<OpenFileResult>(OpenFileResult{prefix + "005.bmp", 1});
  });
  QTest::mouseClick(Button(dialog, kControlPictureButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kControlPictureField)->text().toStdString(), prefix);
  EXPECT_EQ(Field(dialog, kControlFormatField)->text(), "%03d.bmp");
  EXPECT_EQ(Field(dialog, kControlFirstField)->text(), "3");
  EXPECT_EQ(Field(dialog, kControlLastField)->text(), "6");
  // The output name was there before, so picking the picture is enough to enable Convert.
  ASSERT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());
  Show(dialog);
  QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  EXPECT_TRUE(shown.empty());  // no "Cannot load" for the number after the last
  EXPECT_FALSE(run.failed);
  // The four pictures 3 to 6 and the closing frame.
  EXPECT_EQ(DecodeDeltaFile(folder.path() / "walk.dlt").size(), 5u);
}

// The fields of a run and the picture chooser's folder come back on the
// next start without arguments, under keys of their own: the renderer's
// hand-over keys keep their meaning, and a sequence the renderer left (or a
// hand-over) takes the place of what was remembered.
TEST_F(ConverterDialogTest, TheFieldsAndThePictureFolderComeBackOnTheNextStart) {
  const std::string prefix = WriteRun(3);
  {
    ConverterDialog dialog(run, options);
    ScopedOpenFileAnswerer chooser([&](const OpenFileRequest& request) {
      // Nothing has been picked yet, so no folder is remembered and the chooser gets an empty one.
      EXPECT_EQ(request.initialFolder, "");
      return std::optional<OpenFileResult>(OpenFileResult{prefix + "001.bmp", 1});
    });
    QTest::mouseClick(Button(dialog, kControlPictureButton), Qt::LeftButton);
    Field(dialog, kControlOutputField)->setText("walk.flc");
    // Index 4 is "Autodesk FLC". It differs from the default type, so its return on the next start
    // proves that it was stored.
    TypeList(dialog)->setCurrentIndex(4);
    dialog.EnableConvert();
    Show(dialog);
    QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
    WaitForTheRun(dialog);
  }
  // The folder comes from the picked file's path, without the file name.
  EXPECT_EQ(Ini("PictureFolder"), folder.path().string());
  // A run from the dialog leaves the renderer's keys alone; they were never written, not merely
  // emptied.
  for (const char* key : {"LastPic", "Format", "FirstFrame", "LastFrame", "Go"}) EXPECT_EQ(Ini(key), "<missing>");

  // What one start shows in its dialog. The type starts at -2, which is neither a list index nor
  // the -1 of an empty selection, so a look that never happened cannot pass for a real one.
  struct Seen {
    std::string picture, output, format, first, last;
    int type = -2;
    std::string chooserFolder;
  };
  // Makes a complete start without arguments, looks at the dialog and leaves it by reject(). No
  // conversion runs, so the stored fields stay as they are between looks.
  auto startAndLook = [&]() {
    Seen seen;
    WhenDialogRuns([&seen](ConverterDialog* dialog) {
      // The fields are read before the chooser is opened, because even a cancelled chooser
      // rewrites the picture field.
      seen = {Field(*dialog, kControlPictureField)->text().toStdString(),
              Field(*dialog, kControlOutputField)->text().toStdString(),
              Field(*dialog, kControlFormatField)->text().toStdString(),
              Field(*dialog, kControlFirstField)->text().toStdString(),
              Field(*dialog, kControlLastField)->text().toStdString(),
              TypeList(*dialog)->currentIndex(),
              {}};
      ScopedOpenFileAnswerer chooser([&seen](const OpenFileRequest& request) {
        seen.chooserFolder = request.initialFolder;
        return std::optional<OpenFileResult>();
      });
      QTest::mouseClick(Button(*dialog, kControlPictureButton), Qt::LeftButton);
      dialog->reject();
    });
    // A new state for each start, as a new process would have.
    ConverterState next;
    RunConverterMain(next, {});
    return seen;
  };
  Seen seen = startAndLook();
  EXPECT_EQ(seen.picture, prefix);
  EXPECT_EQ(seen.output, "walk.flc");
  EXPECT_EQ(seen.format, "%03d.bmp");
  EXPECT_EQ(seen.first, "0");
  EXPECT_EQ(seen.last, "2");
  EXPECT_EQ(seen.type, 4);
  EXPECT_EQ(seen.chooserFolder, folder.path().string());

  // The renderer's sequence comes first, with its own defaults.
  SetIni("LastPic", "/anim/shot");
  SetIni("Format", "%04d.tga");
  // Only LastPic and Format were written, without Go, so the dialog opens with the renderer's
  // sequence but does not convert it.
  seen = startAndLook();
  EXPECT_EQ(seen.picture, "/anim/shot");
  EXPECT_EQ(seen.output, "shot.dlt");
  EXPECT_EQ(seen.format, "%04d.tga");
  EXPECT_EQ(seen.first, "0");
  // LastFrame is absent, so the built-in default appears and not the remembered 2. Values from the
  // two sources are not mixed.
  EXPECT_EQ(seen.last, "1000000");
  EXPECT_EQ(seen.chooserFolder, folder.path().string());
  // Both sources survive a start that converted nothing: the renderer's keys are cleared by a
  // hand-over, not by looking at them.
  EXPECT_EQ(Ini("LastPic"), "/anim/shot");
  EXPECT_EQ(Ini("Picture"), prefix);
}

// A folder dropped on the dialog gives its first numbered run of pictures, a
// picture its own run, as picking does; anything else changes nothing.
TEST_F(ConverterDialogTest, ADroppedFolderOrPictureFillsTheFields) {
  const fs::path shots = folder.path() / "shots";
  // "sub" stays empty and serves below as a folder without pictures.
  fs::create_directories(shots / "sub");
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(PatternPicture(6, 4, i));
  WriteSequence((shots / "walk").string(), 3, pictures);        // walk003.bmp to walk006.bmp
  WriteSequence((shots / "zoom").string(), 10, {pictures[0]});  // zoom010.bmp
  WriteFile(shots / "about.bmp", Bytes(10, 0));                 // no number
  WriteFile(shots / "notes001.txt", Bytes(10, 0));              // no picture
  ConverterDialog dialog(run, options);
  // On the dialog, or on a field, which would take the name as text.
  QWidget* target = &dialog;
  // Reads `target` by reference, so assigning it later redirects the following drops. The events
  // are delivered directly, so the mime data on the stack lives long enough.
  auto drop = [&target](const fs::path& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    // The path is also offered as plain text, which a line edit would normally insert. The checks
    // below show that a drop on a field is handled by the dialog instead.
    data.setText(QUrl::fromLocalFile(QString::fromStdString(path.string())).toString());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Entering is accepted for every path, even those the drop then ignores.
    EXPECT_TRUE(enter.isAccepted()) << path;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
  };
  auto fields = [&dialog] {
    std::vector<std::string> texts;
    for (int id : {kControlPictureField, kControlFormatField, kControlFirstField, kControlLastField})
      texts.push_back(Field(dialog, id)->text().toStdString());
    return texts;
  };
  const std::string walk = (shots / "walk").string();
  drop(shots);
  // The folder also holds "zoom" and an unnumbered picture; the run taken is "walk", 3 to 6.
  EXPECT_EQ(fields(), (std::vector<std::string>{walk, "%03d.bmp", "3", "6"}));
  target = Field(dialog, kControlFormatField);
  drop(shots / "zoom010.bmp");
  // A picture without neighbours is a run of its own, so first and last are both 10.
  EXPECT_EQ(fields(), (std::vector<std::string>{(shots / "zoom").string(), "%03d.bmp", "10", "10"}));
  target = Field(dialog, kControlPictureField);
  drop(shots / "walk005.bmp");
  EXPECT_EQ(fields(), (std::vector<std::string>{walk, "%03d.bmp", "3", "6"}));
  // A numbered file that is no picture, a folder without pictures and a path that does not exist:
  // after each the fields must still show the run dropped before.
  for (const fs::path& other : {shots / "notes001.txt", shots / "sub", folder.path() / "missing.bmp"}) {
    drop(other);
    EXPECT_EQ(fields(), (std::vector<std::string>{walk, "%03d.bmp", "3", "6"})) << other;
  }
  Field(dialog, kControlOutputField)->setText("walk.dlt");
  dialog.EnableConvert();
  EXPECT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());
}

TEST_F(ConverterDialogTest, DeltaChooserFillsTheOutputAndEnablesConvert) {
  ConverterDialog dialog(run, options);
  Field(dialog, kControlPictureField)->setText("walk");
  std::optional<OpenFileRequest> asked;
  std::string answer = "/anim/new.dlt";
  ScopedOpenFileAnswerer chooser([&](const OpenFileRequest& request) {
    asked = request;
    return std::optional<OpenFileResult>(OpenFileResult{answer, 1});
  });
  QTest::mouseClick(Button(dialog, kControlDeltaButton), Qt::LeftButton);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->title, kDeltaChooserTitle);
  // The output is usually a new file, so it need not exist, but a read-only one cannot be written
  // and is refused.
  EXPECT_FALSE(asked->fileMustExist);
  EXPECT_TRUE(asked->refuseReadOnly);
  ASSERT_EQ(asked->filters.size(), 2u);
  EXPECT_EQ(asked->filters[0].description, "Delta files");
  EXPECT_EQ(asked->filters[0].patterns, "*.DLT");
  EXPECT_EQ(asked->filters[1].patterns, "*.*");
  EXPECT_EQ(Field(dialog, kControlOutputField)->text(), "/anim/new.dlt");
  // The picture field was already filled, so choosing the output enables Convert without any focus
  // change.
  EXPECT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());

  // A path longer than the chooser's 259 characters is not taken: the field
  // would cut it into the name of another file.
  answer = "/" + std::string(255, 'o') + ".dlt";
  // The answer has 1 + 255 + 4 = 260 characters, one too many, so the field keeps the earlier
  // name.
  QTest::mouseClick(Button(dialog, kControlDeltaButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kControlOutputField)->text(), "/anim/new.dlt");
  // Dropping one character gives 259, the longest path that is taken, and it must arrive uncut.
  answer.pop_back();
  QTest::mouseClick(Button(dialog, kControlDeltaButton), Qt::LeftButton);
  EXPECT_EQ(Field(dialog, kControlOutputField)->text().toStdString(), answer);
}

// The run's Targa origin comes from the TargaOrigin key, read at each
// Convert as the other settings are: "Top" in any case takes the first
// stored row as the top one, anything else follows the header.
TEST_F(ConverterDialogTest, TargaOriginSettingReachesTheRun) {
  ConverterDialog dialog(run, options);
  // With no TargaOrigin key written yet, the file's header decides.
  EXPECT_EQ(dialog.ReadConverterFields().pictureLoad.targaOrigin, TargaOrigin::File);
  const std::pair<const char*, TargaOrigin> cases[] = {
      {"Top", TargaOrigin::Top}, {"TOP", TargaOrigin::Top}, {"File", TargaOrigin::File}, {"Bottom", TargaOrigin::File}};
  for (const auto& [value, origin] : cases) {
    SCOPED_TRACE(value);
    // The same dialog is asked again after each change, so a value stored while it is open takes
    // effect.
    SetIni("TargaOrigin", value);
    EXPECT_EQ(dialog.ReadConverterFields().pictureLoad.targaOrigin, origin);
  }
}

TEST_F(ConverterDialogTest, ConvertRunsAndThenEnablesPlay) {
  const std::string prefix = WriteRun(3);
  ConverterDialog dialog(run, options);
  // The output is a bare name, which lands in the current folder, here the temporary one.
  Fill(dialog, prefix, "walk.dlt");
  dialog.EnableConvert();
  Show(dialog);
  QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  EXPECT_TRUE(shown.empty());
  // Three pictures and the closing frame.
  EXPECT_EQ(DecodeDeltaFile(folder.path() / "walk.dlt").size(), 4u);
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(kControlStatusLine))->text().toStdString(), kStatusEnd);
  EXPECT_TRUE(Button(dialog, kControlPlayButton)->isEnabled());
  EXPECT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());
  EXPECT_FALSE(Button(dialog, kControlCancelButton)->isEnabled());
  EXPECT_TRUE(Field(dialog, kControlPictureField)->isEnabled());
  // The fields and buttons are disabled during a run, which takes the focus away; it must be back
  // on Convert afterwards.
  EXPECT_EQ(QApplication::focusWidget(), Button(dialog, kControlConvertButton));

  QTest::mouseClick(Button(dialog, kControlPlayButton), Qt::LeftButton);
  // Play stores the full path of the delta file for the player, which is started with "-p" alone
  // and gets no file name.
  EXPECT_EQ(Ini("LastDelta"), (folder.path() / "walk.dlt").string());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].arguments, std::vector<std::string>{"-p"});
}

// While a run over a known range lasts, a bar under the status line counts
// its pictures ("2 of 5"); it goes when the run ends. A range that runs
// past the pictures (the default last number) shows none.
TEST_F(ConverterDialogTest, AProgressBarCountsThePicturesOfAKnownRange) {
  const std::string prefix = WriteRun(5);
  // With five pictures on disk, last number 4 gives a range that is fully there. 1000000 runs far
  // past them, so the bar must stay hidden and no text is collected.
  const struct {
    const char* last;
    std::vector<std::string> texts;
  } cases[] = {
      {"4", {"1 of 5", "2 of 5", "3 of 5", "4 of 5", "5 of 5"}},
      {"1000000", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    ConverterDialog dialog(run, options);
    auto* bar = dialog.findChild<QProgressBar*>("progress");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());
    Fill(dialog, prefix, "walk.dlt", "0", c.last);
    dialog.EnableConvert();
    Show(dialog);
    // Each pass starts without the delta file of the one before. Removing a file that is not there
    // does no harm.
    fs::remove(folder.path() / "walk.dlt");
    std::vector<std::string> texts;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] {
      // Counts only steps seen while the bar shows, and leaves out its reset to 0.
      if (bar->isVisible() && bar->value() > 0) texts.push_back(bar->text().toStdString());
    });
    QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
    WaitForTheRun(dialog);
    EXPECT_EQ(texts, c.texts);
    EXPECT_FALSE(bar->isVisible());
    // Under the status line, as wide as it.
    const QRect status = dialog.Control(kControlStatusLine)->geometry();
    // The bar has to fit into the gap between the status line and the button row without covering
    // either.
    EXPECT_GE(bar->geometry().top(), status.bottom());
    EXPECT_LT(bar->geometry().bottom(), Button(dialog, kControlConvertButton)->geometry().top());
    EXPECT_EQ(bar->geometry().left(), status.left());
  }
}

// A picture's status ("NAME: 2 frames, 1234 bytes") wider than the status
// line is cut in the middle of the picture's folders, so that the picture's
// own name and the counts still show; the whole text is the line's tooltip.
TEST_F(ConverterDialogTest, AStatusWiderThanTheLineKeepsThePicturesName) {
  // A folder name of 80 characters makes the picture's path too wide for the line.
  fs::create_directories(folder.path() / std::string(80, 's'));
  const std::string prefix = (folder.path() / std::string(80, 's') / "walk").string();
  std::vector<TestPicture> pictures;
  for (int i = 0; i < 3; ++i) pictures.push_back(PatternPicture(6, 4, i));
  WriteSequence(prefix, 0, pictures);
  ConverterDialog dialog(run, options);
  Fill(dialog, prefix, "walk.dlt", "0", "2");
  dialog.EnableConvert();
  Show(dialog);
  auto* line = qobject_cast<QLabel*>(dialog.Control(kControlStatusLine));
  auto* bar = dialog.findChild<QProgressBar*>("progress");
  ASSERT_TRUE(line && bar);
  std::vector<std::pair<QString, QString>> seen;  // text, tooltip
  // The bar serves as a signal that a picture is done. This relies on the status text being set
  // before the bar moves on.
  QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] {
    if (bar->value() > 0) seen.emplace_back(line->text(), line->toolTip());
  });
  QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  // Without this the loop below would pass without checking anything.
  ASSERT_FALSE(seen.empty());
  for (const auto& [text, tooltip] : seen) {
    SCOPED_TRACE(tooltip.toStdString());
    // Measured in the label's own font, since the cut depends on pixels and not on the number of
    // characters.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(text), line->contentsRect().width());
    // Hexadecimal 2026 is the ellipsis character that marks the cut.
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(tooltip.startsWith(QString::fromStdString(prefix))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.endsWith(" bytes"));
    // Everything from the last "/" of the full text, such as "/walk001.bmp" with its counts, must
    // stand uncut at the end of the shortened one.
    EXPECT_TRUE(text.endsWith(tooltip.mid(tooltip.lastIndexOf('/')))) << text.toStdString();
  }
  EXPECT_EQ(line->text().toStdString(), kStatusEnd);
  // The closing text fits the line, so the tooltip of the last picture must not stay behind.
  EXPECT_TRUE(line->toolTip().isEmpty());
}

// A run that kept no file offers nothing to play: Play stays off and
// nothing records LastDelta; the next run that keeps its file offers it.
TEST_F(ConverterDialogTest, AFailedRunOffersNoPlay) {
  ConverterDialog dialog(run, options);
  const std::string prefix = (folder.path() / "walk").string();
  Fill(dialog, prefix, "walk.dlt");
  dialog.EnableConvert();
  Show(dialog);
  // No picture has been written yet, so the run fails at number 0.
  QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot load " + prefix + "000.bmp"});
  EXPECT_EQ(qobject_cast<QLabel*>(dialog.Control(kControlStatusLine))->text().toStdString(), kStatusEnd);
  EXPECT_FALSE(Button(dialog, kControlPlayButton)->isEnabled());
  EXPECT_TRUE(Button(dialog, kControlConvertButton)->isEnabled());

  // Writes pictures 0 and 1 while the fields still ask for 0 to 2. The run keeps its file all the
  // same, so Play is offered.
  WriteRun(2);
  shown.clear();
  QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  EXPECT_TRUE(Button(dialog, kControlPlayButton)->isEnabled());
  // A failure after it takes the offer back.
  shown.clear();
  // The folder "none" does not exist, so the output cannot be opened.
  Field(dialog, kControlOutputField)->setText(QString::fromStdString((folder.path() / "none" / "walk.dlt").string()));
  QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
  WaitForTheRun(dialog);
  EXPECT_EQ(Texts(), std::vector<std::string>{kErrorOpenDeltafile});
  EXPECT_FALSE(Button(dialog, kControlPlayButton)->isEnabled());
  // The second run kept its file but Play was never pressed, and the key is still missing: a run
  // in the dialog does not write LastDelta by itself.
  EXPECT_EQ(Ini("LastDelta"), "<missing>");
}

TEST_F(ConverterDialogTest, CancelDuringARunAsksAndStopsOnlyOnYes) {
  const std::string prefix = WriteRun(6);
  // The run state is shared and not reset between the passes. The No pass, which expects `failed`
  // to be false, comes first.
  for (int answer : {static_cast<int>(AnswerNo), static_cast<int>(AnswerYes)}) {
    SCOPED_TRACE(answer);
    shown.clear();
    ConverterDialog dialog(run, options);
    Fill(dialog, prefix, "walk.dlt", "0", "5");
    dialog.EnableConvert();
    Show(dialog);
    fs::remove(folder.path() / "walk.dlt");
    bool controlsDuringRun = true;
    // Queued before Convert is clicked, so it fires when the run first processes events, in the
    // middle of the conversion. The flag gathers what only holds during a run.
    QTimer::singleShot(0, &dialog, [&] {
      controlsDuringRun = !Button(dialog, kControlConvertButton)->isEnabled() &&
                          !Field(dialog, kControlPictureField)->isEnabled() &&
                          Button(dialog, kControlCancelButton)->isEnabled();
      QTest::mouseClick(Button(dialog, kControlCancelButton), Qt::LeftButton);
    });
    answers = {answer};
    QTest::mouseClick(Button(dialog, kControlConvertButton), Qt::LeftButton);
    WaitForTheRun(dialog);
    EXPECT_TRUE(controlsDuringRun);
    // Also proves that the timer fired, because the flag above starts as true and would not show
    // it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kCancelQuestion);
    EXPECT_EQ(shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(shown[0].defaultButton, AnswerNo);
    const std::vector<Bytes> decoded = DecodeDeltaFile(folder.path() / "walk.dlt");
    const std::size_t frames = decoded.size();
    if (answer == AnswerYes) {
      EXPECT_TRUE(run.failed);
      // Six pictures and the closing frame make 7, so a stopped run has fewer and a continued one
      // exactly 7.
      EXPECT_LT(frames, 7u);
    } else {
      EXPECT_FALSE(run.failed);
      EXPECT_EQ(frames, 7u);
    }
    // Cancelled or not, the closing delta ends the frames kept, which can be played.
    ASSERT_GE(frames, 2u);
    EXPECT_EQ(decoded.back(), decoded.front());
    EXPECT_TRUE(Button(dialog, kControlPlayButton)->isEnabled());
    // Cancel stops only the conversion here; the dialog stays open, unlike in a hand-over, which
    // it ends.
    EXPECT_TRUE(dialog.isVisible());
  }
}

TEST_F(ConverterDialogTest, CloseCommandDuringARunAsksAndEndsTheDialogOnYes) {
  const std::string prefix = WriteRun(6);
  for (int answer : {static_cast<int>(AnswerNo), static_cast<int>(AnswerYes)}) {
    SCOPED_TRACE(answer);
    shown.clear();
    ConverterDialog dialog(run, options);
    Fill(dialog, prefix, "walk.dlt", "0", "5");
    dialog.EnableConvert();
    fs::remove(folder.path() / "walk.dlt");
    // exec() blocks, so the whole scene plays inside its loop. The Escape key is queued before
    // Convert is clicked and reaches the dialog while the run is going on.
    WhenDialogRuns([&](ConverterDialog* running) {
      QTimer::singleShot(0, running, [running] { QTest::keyClick(running, Qt::Key_Escape); });
      QTest::mouseClick(Button(*running, kControlConvertButton), Qt::LeftButton);
      WaitForTheRun(*running);
      // A Yes has closed the dialog already. After a No it is still open, and exec() would not
      // return without this.
      if (running->isVisible()) running->reject();  // after a No, close it for good
    });
    answers = {answer};
    EXPECT_EQ(dialog.exec(), 0);
    // At least one box, of which the first must be the question about leaving during a run.
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kExitQuestion);
    EXPECT_EQ(shown[0].defaultButton, AnswerNo);
    const std::size_t frames = DecodeDeltaFile(folder.path() / "walk.dlt").size();
    // One comparison covers both answers: fewer than 7 frames exactly when leaving was confirmed.
    EXPECT_EQ(frames < 7u, answer == AnswerYes);
    // True in both passes: after a No the run completes, but the later reject() still counts as
    // leaving without success.
    EXPECT_TRUE(run.failed);
  }
}

TEST_F(ConverterDialogTest, CloseCommandWithoutARunEndsTheDialogAsAFailure) {
  ConverterDialog dialog(run, options);
  // Closes the window itself, where other tests call reject() or press Escape; the outcome has to
  // be the same.
  WhenDialogRuns([](ConverterDialog* running) { running->close(); });
  EXPECT_EQ(dialog.exec(), 0);
  // With no run to lose, nothing is asked.
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(run.failed);
}

}  // namespace
