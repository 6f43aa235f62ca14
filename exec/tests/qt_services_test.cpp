/*
 * Tests the Qt services: message boxes, file choosing, single instance, program start, dialog
 * units and focus notices. Dialogs are checked in two ways. A scoped answerer receives the request
 * in place of a real dialog, or a polling timer finds the real modal dialog, inspects it and
 * closes it while the call that shows it is still blocked. Both must be set up before that call.
 * The single-instance tests get a runtime folder of their own, so their sockets do not meet those
 * of programs running on the desktop.
 */
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

#include "exec/diagnostics.h"
#include "exec/qt/dialog_units.h"
#include "exec/qt/file_dialog.h"
#include "exec/qt/message_box.h"
#include "exec/qt/program_start.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/single_instance.h"
#include "exec/qt/window_class.h"
#include "tests/qt_test_application.h"
#include "tests/run_tool.h"
#include "tests/temp_folder.h"

namespace {

// Initialised at namespace scope, so the call is made before main runs the tests.
const auto* const kQtEnvironment = AddQtTestApplication("exec_qt_tests");

// Dispatches what waits in the event queue, without waiting, until nothing
// does.
void Drain() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  ASSERT_NE(dispatcher, nullptr);
  // processEvents gives true when it handled something, so the loop ends with the first round that
  // finds nothing to do.
  do QCoreApplication::sendPostedEvents();
  while (dispatcher->processEvents(QEventLoop::AllEvents));
}

// Runs `act` on the modal widget of type T once it is showing.
template <typename T>
void WhenModalShows(std::function<void(T*)> act) {
  QTimer* timer = new QTimer(qApp);  // owned by the application
  timer->setInterval(10);
  // The timer fires after this function has returned, inside the dialog's event loop, so `act` is
  // captured by copy. Whatever `act` itself holds by reference must still be alive then.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    // No visible modal widget of type T yet: the next tick, 10 ms later, looks again.
    if (!modal || !modal->isVisible()) return;
    // Stopped before `act` runs, because `act` may process events itself (QTest::qWait does) and
    // another tick would then call it a second time.
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

TEST(MessageBoxes, AnswererSeesWhatTheBoxShows) {
  // The default is the second button for OkCancel and YesNo, but the first one for RetryCancel.
  struct Case {
    MessageButtons buttons;
    int defaultButton;
  } cases[] = {{MessageButtons::Ok, AnswerOk},
               {MessageButtons::OkCancel, AnswerCancel},
               {MessageButtons::YesNo, AnswerNo},
               {MessageButtons::RetryCancel, AnswerRetry}};
  QWidget owner;
  for (const Case& c : cases) {
    MessageBoxShown seen;
    ScopedMessageBoxAnswerer answerer([&](const MessageBoxShown& shown) {
      seen = shown;
      // Given even for boxes that have no Retry button, which shows that the answerer's value is
      // passed on unchanged.
      return AnswerRetry;
    });
    QtHost host(&owner);
    EXPECT_EQ(host.ShowMessage({"Not enough", "Disk Full", MessageIcon::Warning, c.buttons}), AnswerRetry);
    EXPECT_EQ(seen.text, "Not enough");
    EXPECT_EQ(seen.caption, "Disk Full");
    EXPECT_EQ(seen.icon, MessageIcon::Warning);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_EQ(seen.owner, &owner);
  }
}

TEST(MessageBoxes, OwnerlessBoxesGoThroughAHostWithoutOwner) {
  MessageBoxShown seen;
  // A non-null marker that is not dereferenced. The null check below can then pass only if the
  // answerer was called and the owner it got was null.
  seen.owner = reinterpret_cast<QWidget*>(&seen);
  ScopedMessageBoxAnswerer answerer([&](const MessageBoxShown& shown) {
    seen = shown;
    return AnswerYes;
  });
  QtHost ownerless;
  EXPECT_EQ(ShowMessageBox(&ownerless, {"Delete?", "Ruzar Ezazazeva", MessageIcon::Question, MessageButtons::YesNo}),
            AnswerYes);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_EQ(seen.caption, "Ruzar Ezazazeva");
}

// The real QMessageBox: buttons, default button, title, icon and the answer.
TEST(MessageBoxes, RealBoxHasTheButtonsAndDefault) {
  struct Case {
    MessageButtons buttons;
    QMessageBox::StandardButtons expectedButtons;
    QMessageBox::StandardButton expectedDefault;
    QMessageBox::StandardButton press;  // NoButton: press Escape
    int expectedAnswer;
  } cases[] = {
      {MessageButtons::Ok, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, AnswerOk},
      {MessageButtons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::NoButton,
       AnswerCancel},
      {MessageButtons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes, AnswerYes},
      {MessageButtons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::NoButton, AnswerNo},
      {MessageButtons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Retry,
       AnswerRetry},
  };
  QWidget owner;
  for (const Case& c : cases) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    // The values are copied out while the box is showing, and compared after the blocking call has
    // returned.
    WhenModalShows<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      defaultButton = box->standardButton(box->defaultButton());
      parent = box->parentWidget();
      // Escape has to give the declining answer: AnswerCancel for OkCancel and AnswerNo for YesNo.
      if (c.press == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(c.press)->click();
    });
    int answer = ShowQtMessageBox(&owner, {"Line one\nline two", "Davor Ivez", MessageIcon::Error, c.buttons});
    EXPECT_EQ(answer, c.expectedAnswer);
    EXPECT_EQ(title, "Davor Ivez");
    EXPECT_EQ(text, "Line one\nline two");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, c.expectedButtons);
    EXPECT_EQ(defaultButton, c.expectedDefault);
    EXPECT_EQ(parent, &owner);
  }
}

// A box sized to a short text would cut its caption ("Ruza... azeva"): every
// box is at least as wide as its caption in a bold face, with room for the
// title bar's icon and three buttons; the texts stay as they were asked for.
TEST(MessageBoxes, EveryBoxIsWideEnoughForItsCaption) {
  const MessageRequest requests[] = {
      {"Invalid numeric value", "Ruzar Ezazazeva", MessageIcon::Error, MessageButtons::Ok},
      {"x", "Davor Ivez", MessageIcon::None, MessageButtons::Ok},
      {"Are you sure you want to cancel the conversion", "Ruzar Ezazazeva", MessageIcon::Question,
       MessageButtons::YesNo},
      {"Cannot load", "A caption much longer than the text of its box, as a file name makes it", MessageIcon::Warning,
       MessageButtons::RetryCancel},
  };
  for (const MessageRequest& request : requests) {
    SCOPED_TRACE(request.caption);
    int width = 0, needed = 0;
    QString title, text;
    WhenModalShows<QMessageBox>([&](QMessageBox* box) {
      QFont bold = box->font();
      bold.setBold(true);
      needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) +
               3 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
      width = box->width();
      title = box->windowTitle();
      text = box->text();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowQtMessageBox(nullptr, request);
    // The width must not be gained by padding the caption or the text, so both are compared with
    // the request.
    EXPECT_EQ(title.toStdString(), request.caption);
    EXPECT_EQ(text.toStdString(), request.text);
    EXPECT_GE(width, needed);
  }
}

TEST(Report, CaptionIsTheFocusWindowsClassAndItOwnsTheBox) {
  std::vector<MessageBoxShown> boxes;
  ScopedMessageBoxAnswerer answerer([&](const MessageBoxShown& shown) {
    boxes.push_back(shown);
    return AnswerOk;
  });
  // The place stays set for both reports below, so the second text carries the same prefix.
  SetReportPlace("exec/NTALLOC", 152);
  ShowReport("Memory free failed");
  ASSERT_EQ(boxes.size(), 1u);
  // No window has the focus yet, so the caption falls back to the product name and the box has no
  // owner.
  EXPECT_EQ(boxes[0].caption, "Vork 3D");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Information);

  QWidget window;
  // The focus goes to a child field, which shows that the box is owned by the field's top-level
  // window and not by the field itself.
  QLineEdit* field = new QLineEdit(&window);
  SetWindowClassName(&window, "AnivueClass");
  window.show();
  window.activateWindow();
  // Activation is up to the window system and may come late. A field gets the keyboard focus only
  // in an active window, so this has to be waited for before setFocus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), field);
  EXPECT_EQ(FocusWindow(), &window);
  ShowReport("Memory free failed");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].caption, "AnivueClass");
  EXPECT_EQ(boxes[1].owner, &window);
  EXPECT_EQ(boxes[1].text, "exec/NTALLOC (152): Memory free failed");
}

TEST(WindowClass, GivenNameOrQtClass) {
  QWidget plain;
  EXPECT_EQ(WindowClassName(&plain), "QWidget");
  SetWindowClassName(&plain, "DeltaConvClass");
  EXPECT_EQ(WindowClassName(&plain), "DeltaConvClass");
  EXPECT_EQ(WindowClassName(nullptr), "");
}

TEST(Pump, DispatchesPostedCallsOnce) {
  // Handles events left by earlier tests, so that only the call posted below is counted.
  Drain();
  QObject context;
  int calls = 0;
  PostCall(&context, [&] { ++calls; });
  EXPECT_EQ(calls, 0);  // posted, not called at once
  Drain();
  EXPECT_EQ(calls, 1);
  Drain();
  EXPECT_EQ(calls, 1);
}

TEST(Pump, PostedCallIsDroppedWithItsContext) {
  int calls = 0;
  {
    QObject context;
    // The context is destroyed at the end of this block, before the event loop has had a chance to
    // run the call.
    PostCall(&context, [&] { ++calls; });
  }
  Drain();
  EXPECT_EQ(calls, 0);
}

TEST(OpenFile, AnswererGetsTheRequest) {
  OpenFileRequest seen;
  ScopedOpenFileAnswerer answerer([&](const OpenFileRequest& request) {
    seen = request;
    return std::optional<OpenFileResult>({"/data/a.fli", 2});
  });
  OpenFileRequest request;
  request.title = "Select delta file";
  request.filters = {{"Delta files", "*.DLT"}, {"FLIC files", "*.FLI;*.FLC"}, {"Other files", "*.*"}};
  request.initialFilter = 2;
  request.initialFolder = "/data";
  std::optional<OpenFileResult> result = ShowOpenFileDialog(request);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path, "/data/a.fli");
  EXPECT_EQ(result->filterIndex, 2);
  EXPECT_EQ(seen.title, "Select delta file");
  EXPECT_EQ(seen.filters.size(), 3u);
  EXPECT_EQ(seen.initialFilter, 2);

  // Created while `answerer` is still in scope: the newer one takes over. Giving nullopt stands
  // for a cancelled dialog.
  ScopedOpenFileAnswerer cancel([](const OpenFileRequest&) { return std::nullopt; });
  EXPECT_FALSE(ShowOpenFileDialog(request));
}

TEST(OpenFile, QtFilterStrings) {
  // The patterns separated by semicolons become Qt's form, separated by blanks and in parentheses.
  EXPECT_EQ(QtNameFilter({"FLIC files", "*.FLI;*.FLC"}), "FLIC files (*.FLI *.FLC)");
  EXPECT_EQ(QtNameFilter({"Bitmap files", "*.BMP;*.DIB;*.RLE"}), "Bitmap files (*.BMP *.DIB *.RLE)");
}

// Types a name into the dialog's file name field, as a user would.
void TypeFileName(QFileDialog* dialog, const std::filesystem::path& path) {
  // "fileNameEdit" is the object name Qt's own file dialog gives this field. A native dialog has
  // no such child, and the check below would fail.
  QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(QString::fromStdString(path.string()));
}

class RealOpenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two delta files that differ in the case of the extension and one FLIC file: the first filter
    // has to show two of the three.
    std::ofstream(folder.path() / "a.dlt") << "x";
    std::ofstream(folder.path() / "B.DLT") << "x";
    std::ofstream(folder.path() / "c.fli") << "x";
    request.title = "Select delta file";
    request.filters = {{"Delta files", "*.DLT"}, {"FLIC files", "*.FLI;*.FLC"}, {"Other files", "*.*"}};
    request.initialFilter = 1;
    request.initialFolder = folder.path().string();
  }
  TempFolder folder;
  OpenFileRequest request;
};

TEST_F(RealOpenFile, ShowsTitleFiltersAndFolderAndGivesTheChoice) {
  QString title;
  QStringList filters;
  QString initialFilter;
  QString directory;
  int shownRows = -1;
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    initialFilter = dialog->selectedNameFilter();
    directory = dialog->directory().absolutePath();
    // The delta pattern matches both spellings of the extension.
    QFileSystemModel* model = dialog->findChild<QFileSystemModel*>();
    if (model) {
      QModelIndex root = model->index(directory);
      // The model reads the folder in the background, so the rows are waited for, at most 200
      // times 10 ms, or about 2 seconds.
      for (int i = 0; i < 200 && model->rowCount(root) < 2; ++i) QTest::qWait(10);
      shownRows = model->rowCount(root);
    }
    dialog->selectNameFilter(filters.value(1));
    TypeFileName(dialog, folder.path() / "c.fli");
    // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
    // call is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  });
  std::optional<OpenFileResult> result = ShowOpenFileDialog(request);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path, (folder.path() / "c.fli").string());
  // Filter indexes count from one: the filter picked with filters.value(1) comes back as 2.
  EXPECT_EQ(result->filterIndex, 2);
  EXPECT_EQ(title, "Select delta file");
  EXPECT_EQ(filters, QStringList({"Delta files (*.DLT)", "FLIC files (*.FLI *.FLC)", "Other files (*.*)"}));
  EXPECT_EQ(initialFilter, "Delta files");  // shown without its patterns
  EXPECT_EQ(directory.toStdString(), folder.path().string());
  EXPECT_EQ(shownRows, 2);
}

TEST_F(RealOpenFile, CancelGivesNothing) {
  WhenModalShows<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_FALSE(ShowOpenFileDialog(request));
}

// A chooser for a file to write says "Save" on its button and takes a new
// name; one for reading says "Open".
TEST_F(RealOpenFile, AnOutputChooserSaysSave) {
  for (bool output : {false, true}) {
    // The name typed below does not exist, so it could not be accepted if the file had to.
    request.fileMustExist = false;
    request.forOutput = output;
    QString accept;
    WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
      QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>();
      if (buttons && !buttons->buttons().isEmpty()) {
        // Looks for a Save button first and for an Open button otherwise, so one callback serves
        // both rounds of the loop.
        QPushButton* button = buttons->button(QDialogButtonBox::Save);
        if (!button) button = buttons->button(QDialogButtonBox::Open);
        // The "&" marks the keyboard shortcut in a button's text and is not part of the word.
        if (button) accept = button->text().remove('&');
      }
      TypeFileName(dialog, folder.path() / "new.bmp");
      static_cast<QDialog*>(dialog)->accept();
    });
    std::optional<OpenFileResult> result = ShowOpenFileDialog(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, (folder.path() / "new.bmp").string());
    EXPECT_EQ(accept, output ? "Save" : "Open");
  }
}

TEST_F(RealOpenFile, ReadOnlyFileIsRefusedWhenAsked) {
  std::filesystem::path locked = folder.path() / "locked.dlt";
  std::ofstream(locked) << "x";
  ::chmod(locked.c_str(), 0444);
  request.fileMustExist = false;
  request.refuseReadOnly = true;
  std::vector<MessageBoxShown> boxes;
  ScopedMessageBoxAnswerer answerer([&](const MessageBoxShown& shown) {
    boxes.push_back(shown);
    return AnswerOk;
  });
  bool stillOpen = false;
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    TypeFileName(dialog, locked);
    static_cast<QDialog*>(dialog)->accept();
    // The answerer has closed the message box at once, so a dialog still visible here means that
    // accept() refused the name. The reject() that follows is needed to end the dialog; otherwise
    // ShowOpenFileDialog would stay blocked.
    stillOpen = dialog->isVisible();
    dialog->reject();
  });
  EXPECT_FALSE(ShowOpenFileDialog(request));
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("locked.dlt"), std::string::npos);
  EXPECT_EQ(boxes[0].caption, "Select delta file");

  // A new name in the same folder is accepted.
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    TypeFileName(dialog, folder.path() / "new.dlt");
    static_cast<QDialog*>(dialog)->accept();
  });
  std::optional<OpenFileResult> result = ShowOpenFileDialog(request);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path, (folder.path() / "new.dlt").string());
  // Still the one box from the first attempt: the new name raised none.
  EXPECT_EQ(boxes.size(), 1u);
}

class SingleInstance : public ::testing::Test {
 protected:
  // A Unix socket path must fit into the small sun_path array, so the folder's path has to be
  // short. Declared before `runtime`, which takes its path.
  ShortTempFolder folder;  // a runtime folder of its own
  ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.c_str()};
};

TEST_F(SingleInstance, SecondStartRaisesTheFirstWindow) {
  QWidget window;
  // Starts minimised, so that being raised leaves a change of state to check.
  window.showMinimized();
  InstanceListener listener("AnivueClass", "Davor Ivez", &window);
  ASSERT_TRUE(listener.IsListening());
  // Class name and title both have to match; each of these two calls gets one of them wrong.
  EXPECT_FALSE(BringExistingInstanceToTop("AnivueClass", "Other title"));
  EXPECT_FALSE(BringExistingInstanceToTop("OtherClass", "Davor Ivez"));
  EXPECT_TRUE(BringExistingInstanceToTop("AnivueClass", "Davor Ivez"));
  // The request may still be waiting in the event queue, so QTRY_VERIFY processes events until the
  // window is restored or its time is up.
  QTRY_VERIFY(!window.isMinimized());
  EXPECT_TRUE(window.isVisible());

  // A second listener for the same window does not take over.
  InstanceListener second("AnivueClass", "Davor Ivez", nullptr);
  EXPECT_FALSE(second.IsListening());
}

TEST_F(SingleInstance, SecondProcessFindsTheFirst) {
  QWidget window;
  window.showMinimized();
  InstanceListener listener("DeconvClass", "Rider Erireveduro", &window);
  ASSERT_TRUE(listener.IsListening());
  // Runs the probe as a real second process and gives its exit code: 0 when the window was found,
  // 1 when not.
  auto secondStart = [](const char* title) {
    // A sanitizer report ends the probe with a status of its own, so it
    // cannot pass for the 1 of "not found".
    QProcessEnvironment environment;
    for (const std::string& entry : ChildEnvironment()) {
      // An entry has the form NAME=value. It is split at the first "=", as the value may hold more
      // of them.
      const std::size_t equals = entry.find('=');
      environment.insert(QString::fromStdString(entry.substr(0, equals)),
                         QString::fromStdString(entry.substr(equals + 1)));
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(INSTANCE_PROBE, {"DeconvClass", title});
    // waitForFinished blocks without running this thread's event loop, so the probe must be able
    // to finish before the listener here has handled its connection. The window is restored later,
    // when the last check of the test processes events.
    EXPECT_TRUE(probe.waitForFinished(10000));
    // An exit code means something only after a normal exit, so a crashed probe is reported here.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << title;
    return probe.exitCode();
  };
  EXPECT_EQ(secondStart("Other"), 1);
  EXPECT_EQ(secondStart("Rider Erireveduro"), 0);
  QTRY_VERIFY(!window.isMinimized());
}

TEST_F(SingleInstance, NothingRunsAfterTheFirstEnds) {
  {
    InstanceListener listener("AnivueClass", "Davor Ivez", nullptr);
    ASSERT_TRUE(listener.IsListening());
  }
  // The listener was destroyed at the end of the block, so nothing answers under its name now.
  EXPECT_FALSE(BringExistingInstanceToTop("AnivueClass", "Davor Ivez"));
}

TEST_F(SingleInstance, StaleSocketIsReplaced) {
  // A socket file left behind by an instance that was killed.
  std::string name = InstanceSocketName("AnivueClass", "Davor Ivez");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating zero, which the zeroed `address` already holds.
  ASSERT_LT(name.size(), sizeof(address.sun_path));
  std::copy(name.begin(), name.end(), address.sun_path);
  // bind() creates the socket file. As listen() is not called and the descriptor is closed next,
  // the file stays on disk but connections to it are refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  EXPECT_FALSE(BringExistingInstanceToTop("AnivueClass", "Davor Ivez"));
  // bind() fails with EADDRINUSE on a path that exists, so the leftover file has to be out of the
  // way before the listener can take the name.
  InstanceListener listener("AnivueClass", "Davor Ivez", nullptr);
  EXPECT_TRUE(listener.IsListening());
  EXPECT_TRUE(BringExistingInstanceToTop("AnivueClass", "Davor Ivez"));
}

TEST(ProgramStart, HookRecordsTheCall) {
  std::string program;
  std::vector<std::string> arguments;
  SetProgramStartHook([&](const std::string& p, const std::vector<std::string>& a) {
    program = p;
    arguments = a;
    return true;
  });
  EXPECT_TRUE(StartProgram("/opt/vork/anivue", {"-p"}));
  // The hook holds references to this test's local variables, so it has to be removed before they
  // go out of scope, and before a later test starts a real program.
  SetProgramStartHook(nullptr);
  EXPECT_EQ(program, "/opt/vork/anivue");
  EXPECT_EQ(arguments, std::vector<std::string>({"-p"}));
}

TEST(ProgramStart, StartsWithoutAShell) {
  TempFolder folder;
  std::filesystem::path made = folder.path() / "made; touch also";
  std::filesystem::path also = folder.path() / "also";
  // A command line is not a program name.
  EXPECT_FALSE(StartProgram("/usr/bin/touch " + also.string(), {}));
  // Shell characters in an argument reach the program as they are.
  ASSERT_TRUE(StartProgram("/usr/bin/touch", {made.string()}));
  // The program may still be running when StartProgram returns, so the file is waited for.
  QTRY_VERIFY(std::filesystem::exists(made));
  EXPECT_FALSE(std::filesystem::exists(also));
  EXPECT_FALSE(StartProgram("", {}));
}

TEST(DialogUnits, ConvertWithTheBaseUnits) {
  // Horizontal units are quarters of the average character width and vertical ones eighths of the
  // height, rounded to the nearest pixel with halves away from zero. With a base of 6 by 13, x 10
  // gives 10 * 6 / 4 = 15, y 20 gives 32.5 and so 33, and y -4 gives -6.5 and so -7.
  struct Case {
    DialogBaseUnits units;
    QRect dialogUnits;
    QRect pixels;
  } cases[] = {
      {{6, 13}, QRect(10, 20, 200, 100), QRect(15, 33, 300, 163)},
      {{7, 16}, QRect(0, 0, 200, 100), QRect(0, 0, 350, 200)},
      {{8, 16}, QRect(3, 5, 1, 1), QRect(6, 10, 2, 2)},
      {{6, 13}, QRect(-2, -4, 0, 0), QRect(-3, -7, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogUnitsToPixels(c.units, c.dialogUnits), c.pixels);

  QWidget dialog;
  DialogBaseUnits units = BaseUnitsOf(dialog.font());
  EXPECT_GT(units.averageWidth, 0);
  EXPECT_GT(units.height, 0);
  // 4 by 8 dialog units are one average character, so the result must equal the base units of the
  // font.
  EXPECT_EQ(DialogUnitsToPixels(&dialog, 0, 0, 4, 8), QRect(0, 0, units.averageWidth, units.height));
}

TEST(FocusOut, FieldLosingFocusGivesANotice) {
  QWidget window;
  QVBoxLayout* layout = new QVBoxLayout(&window);
  QLineEdit* first = new QLineEdit(&window);
  // A second field is needed so that the focus has somewhere to go within the same window.
  QLineEdit* second = new QLineEdit(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  int notices = 0;
  NotifyOnFocusOut(first, [&] { ++notices; });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), first);
  // Gaining the focus gives no notice; only the move to the second field below does.
  EXPECT_EQ(notices, 0);
  second->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), second);
  EXPECT_EQ(notices, 1);
  first->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), first);
  // The return to the first field takes the focus from the second, which was not registered, so
  // the count stays at 1.
  EXPECT_EQ(notices, 1);
}

}  // namespace
