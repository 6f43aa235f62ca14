// The converter's program life: options or settings, dialog 200, then what
// follows the dialog (convert/converter_options.h).
#pragma once

#include "convert/converter_options.h"

// The converter's start-up: options or settings, dialog 200, then what
// follows the dialog. Gives the dialog's result (the program's exit code).
// A QApplication must exist. `run` is the program's run, which the dialog
// drives and start-up and its end look at.
int ConverterMain(int argc, char** argv, ConverterState& run);

// The program entry of deltaconv: makes the application from a copy of the
// command line, so ConverterMain sees the arguments as typed, and runs the
// program's one run through ConverterMain.
int DeltaconvMain(int argc, char** argv);
