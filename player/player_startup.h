// The player's start-up: the single-instance check, the command line (-p,
// -r<n>, -w<n> and a file), the player's settings in KXDELTA.INI, the choice
// of the file to play (command line, the converter's last output, or the
// delta-file dialog), and the main window with its event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/delta_file_dialog.h"

class PlayerWindow;

inline constexpr const char* kConverterSection = "DeltaConv";
inline constexpr const char* kWindowCreationFailed = "Window creation failed";

// Reads FileType and CurrentDir of section DavorIvez (defaults "1" and ".")
// into state.chooser.
void ReadPlayerSettings(PlayerState& state);

// The command-line arguments after the program name into the playback
// parameters, in order: "-" or "/" and a letter (either case) is an option
// (p: play the converter's last output without asking, r<n>: n - 1 passes,
// w<n>: n pacing polls after each frame); anything else is the file to play,
// a later one replacing an earlier one. Since "/" begins every absolute path
// here, an argument starting with "/" is taken as an option only when it
// holds no other "/" and names no existing file.
void ParsePlayerArguments(PlaybackParameters& parameters, const std::vector<std::string>& arguments);

// Start-up up to the running window: options, settings, the file choice,
// and the main window after its create handling. Gives the window, or null
// with *exitCode set when the program ends here (cancelled dialog, failed
// creation).
// `state` is the playback state the window works on; it outlives the window.
std::unique_ptr<PlayerWindow> StartPlayerWindow(PlayerState& state, const std::vector<std::string>& arguments,
                                                int* exitCode);

// The whole start: StartPlayerWindow, then the event loop until the window
// ends the program. Gives the exit code. A QApplication must exist.
int StartPlayer(const std::vector<std::string>& arguments);

// The program entry of anivue: makes the application, installs the Qt
// services, ends at once (0) when a player that is still starting up is
// found (window class "AnivueClass", title "Davor Ivez"), else StartPlayer.
int AnivueMain(int argc, char** argv);
