// Start of the deconverter: one instance per user, the option table filled
// from the command line, and dialog 100.
#pragma once

#include "deconvert/deconverter_dialog.h"
#include "deconvert/deconverter_options.h"

// The program: single-instance check, options, dialog. Returns the exit
// code (always 0).
int DeconverterMain(int argc, char** argv);
