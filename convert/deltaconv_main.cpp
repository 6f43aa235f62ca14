// deltaconv: the converter. Turns a numbered picture sequence into a delta
// file or an FLI file through its dialog, or at once when the renderer has
// handed a sequence over through KXDELTA.INI.
#include "convert/converter_startup.h"
#include "exec/terminal_answers.h"

namespace {

constexpr const char* kUsage =
    "usage: deltaconv [NAME=PREFIX] [TO=OUTPUT] [FORMAT=FORMAT] [FIRSTINDEX=N]\n"
    "                 [LASTINDEX=N] [DELTATYPE=T] [QUIET=X]\n"
    "\n"
    "Opens the converter's dialog with its fields filled from the options; Convert\n"
    "packs the pictures PREFIX + FORMAT expanded with each index into OUTPUT.\n"
    "Without options the dialog starts from the [DeltaConv] keys of KXDELTA.INI\n"
    "(with Go=YES there, the renderer's sequence is converted at once).\n"
    "\n"
    "  NAME=PREFIX      the pictures' names before the number\n"
    "  TO=OUTPUT        the delta, FLI or FLC file to write\n"
    "  FORMAT=FORMAT    the number and extension, such as %03d.bmp (default %03d.PIC)\n"
    "  FIRSTINDEX=N     the first picture's number (default 0)\n"
    "  LASTINDEX=N      the last picture's number (default 1000000)\n"
    "  DELTATYPE=T      1 Byte Delta, 2 Word Delta, 3 DWord Delta (default),\n"
    "                   4 Autodesk FLI, 5 Autodesk FLC\n"
    "  QUIET=X          accepted, without effect\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (int status = AnswerHelpOrVersion(argc, argv, "deltaconv", kUsage); status >= 0) return status;
  return DeltaconvMain(argc, argv);
}
