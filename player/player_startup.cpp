/*
 * Takes the player from its command line to a running event loop. AnivueMain leaves early when it
 * finds another instance, otherwise hands the arguments to StartPlayer, which owns the PlayerState
 * that the settings, the dialog and the window share. StartPlayerWindow settles the file in order:
 * command line, the converter's stored output, dialog. Arguments and settings go into the state
 * first, because the later steps work from it.
 */
#include "player/player_startup.h"

#include <QApplication>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "exec/fs_services.h"
#include "exec/profile.h"
#include "exec/qt/program_application.h"
#include "exec/qt/qt_host.h"
#include "exec/qt/single_instance.h"
#include "player/delta_file_dialog.h"
#include "player/player_state.h"
#include "player/player_window.h"

namespace {

// The usual decimal conversion: leading blanks, an optional sign, digits;
// no digits give 0. Values beyond 32 bits are held at the limit.
std::int32_t DecimalValue(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  // strtoll saturates at its own 64-bit limits, so even longer digit strings are held here:
  // 3000000000 gives 2147483647.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

bool CanOpenForReading(const std::string& fileName) {
  std::FILE* file = OpenRegularFile(fileName, "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// "-" alone is an option without a letter, and is ignored.
bool IsOption(const std::string& argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/' || argument.size() < 2) return false;
  // "/p" is an option unless a file /p exists; "/home/a.flc" holds a second slash and is a file.
  return argument.find('/', 1) == std::string::npos && !PathExists(argument);
}

}  // namespace

void ReadPlayerSettings(PlayerState& state) {
  PlayerSettings& settings = state.chooser;
  // A player that never stored a filter starts with all animations.
  settings.fileType = DecimalValue(
      GetProfileString(kSettingsFile, kPlayerSection, "FileType", std::to_string(kFileTypeAllAnimations), 10).c_str());
  settings.curDir = GetProfileString(kSettingsFile, kPlayerSection, "CurrentDir", ".", 260);
}

void ParsePlayerArguments(PlaybackParameters& parameters, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (!IsOption(argument)) {
      parameters.fileName = argument;
      continue;
    }
    const char letter = argument.size() > 1 ? argument[1] : '\0';
    switch (std::tolower(static_cast<unsigned char>(letter))) {
      case 'p': parameters.autoPlay = 1; break;
      case 'r': {
        std::int32_t passes = DecimalValue(argument.c_str() + 2);
        // -r5 gives 4; -r1, a bare -r and negative counts give 0.
        parameters.passCount = passes > 0 ? passes - 1 : 0;
        break;
      }
      // A bare -w parses an empty rest and gives 0, which the pacing treats as 1.
      case 'w': parameters.waitCount = DecimalValue(argument.c_str() + 2); break;
      default: break;
    }
  }
}

std::unique_ptr<PlayerWindow> StartPlayerWindow(PlayerState& state, const std::vector<std::string>& arguments,
                                                int* exitCode) {
  *exitCode = 0;
  bool askDialog = true;
  PlaybackParameters& parameters = state.parameters;
  ParsePlayerArguments(parameters, arguments);
  if (!parameters.fileName.empty()) askDialog = false;
  ReadPlayerSettings(state);
  if (parameters.fileName.empty()) {
    std::string lastDelta = GetProfileString(kSettingsFile, kConverterSection, "LastDelta", "", 260);
    // A name written on Windows opens here with its separators turned.
    if (!lastDelta.empty() && !CanOpenForReading(lastDelta)) {
      std::string turned = BackslashesToSlashes(lastDelta);
      // The turned name is kept only if it opens; otherwise the check below clears the name and
      // the dialog asks.
      if (CanOpenForReading(turned)) lastDelta = turned;
    }
    parameters.fileName = lastDelta;
    if (!parameters.fileName.empty()) {
      if (CanOpenForReading(parameters.fileName)) {
        // Without -p the dialog still comes up, with this name already in the parameters.
        if (parameters.autoPlay) askDialog = false;
      } else {
        parameters.fileName.clear();
        askDialog = true;
      }
    }
  }
  // A cancelled dialog ends the start with *exitCode still 0.
  if (askDialog && !RunDeltaFileDialog(state, nullptr)) return nullptr;

  auto window = std::make_unique<PlayerWindow>(state);
  if (!window->Create()) {
    QtHost ownerless;  // the window that would own the box is not there
    ShowPlayerMessage(&ownerless, kWindowCreationFailed, MessageIcon::Error);
    return nullptr;
  }
  window->show();
  return window;
}

int StartPlayer(const std::vector<std::string>& arguments) {
  PlayerState state;  // the program's one playback state, outliving its window
  int exitCode = 0;
  // Declared after the state, the window is destroyed first; its destructor may still free the
  // frame record there.
  std::unique_ptr<PlayerWindow> window = StartPlayerWindow(state, arguments, &exitCode);
  if (!window) return exitCode;
  // Destroy calls exit only inside a running loop, so after an earlier end exec would wait for an
  // exit already missed.
  if (window->IsDestroyed()) return 0;
  return QApplication::exec();
}

int AnivueMain(int argc, char** argv) {
  ProgramApplication application(argc, argv);
  // The loop ends through PlayerWindow::Destroy calling exit(0), not through windows closing.
  QApplication::setQuitOnLastWindowClosed(false);
  if (BringExistingInstanceToTop(kPlayerWindowClass, kPlayerCaption)) return 0;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return StartPlayer(arguments);
}
