// deltaconv: the converter. Turns a numbered picture sequence into a delta
// file or an FLI file through its dialog, or at once when the renderer has
// handed a sequence over through KXDELTA.INI.
#include "convert/converter_startup.h"

int main(int argc, char** argv) { return DeltaconvMain(argc, argv); }
