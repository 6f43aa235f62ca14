// Ctrl-C and SIGTERM during a run: the first one asks the run to stop at its
// next frame, as the Cancel button of the dialog would, so the files are
// closed the way the run closes them; a second one ends the program at once.
#pragma once

void InstallInterruptHandler();
bool InterruptRequested();
