// anivue: the player of delta, FLI and FLC animations.
#include "exec/terminal_answers.h"
#include "player/player_startup.h"

namespace {

constexpr const char* kUsage =
    "usage: anivue [-p] [-rN] [-wN] [FILE]\n"
    "\n"
    "Plays the delta, FLI or FLC animation FILE in a window, pass after pass.\n"
    "Without FILE a small dialog asks for one (with -p: the converter's last\n"
    "output, LastDelta in KXDELTA.INI, plays at once).\n"
    "\n"
    "  -p         play at once, without the dialog\n"
    "  -rN        play N-1 passes (default: practically endless)\n"
    "  -wN        wait about N ms after each frame (default 1)\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // A status of 0 or more ends the program with that exit code, and a negative one goes on to
  // AnivueMain. The test is >= 0 because 0 is an exit code too: a plain truth test would start the
  // player after it.
  if (int status = AnswerHelpOrVersion(argc, argv, "anivue", kUsage); status >= 0) return status;
  return AnivueMain(argc, argv);
}
