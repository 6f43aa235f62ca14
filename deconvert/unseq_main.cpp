// unseq: the deconverter. Unpacks a delta file into numbered pictures
// through its dialog.
#include "deconvert/deconverter_startup.h"
#include "exec/terminal_answers.h"

namespace {

// The defaults quoted here are only text, so a change to the real ones must be repeated by hand.
// With %03d.bmp, number 7 gives 007.bmp.
constexpr const char* kUsage =
    "usage: unseq [DELTA=FILE] [PICTURE=PREFIX] [FORMAT=FORMAT] [FROM=N] [TO=N]\n"
    "\n"
    "Opens the deconverter's dialog with its fields filled from the options;\n"
    "Deconv writes every frame of FILE as the picture PREFIX + FORMAT expanded\n"
    "with a number that counts from FROM.\n"
    "\n"
    "  DELTA=FILE       the delta file to unpack\n"
    "  PICTURE=PREFIX   the pictures' names before the number\n"
    "  FORMAT=FORMAT    the number and extension, such as %03d.bmp (default\n"
    "                   %03d.PIC, BMP data); a name ending in .png writes PNG\n"
    "  FROM=N           the number of the first picture written (default 0)\n"
    "  TO=N             the last number written (default 1000000)\n"
    "  --help           print this text and exit\n"
    "  --version        print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Runs before any deconverter startup. A negative status means there was nothing to answer and
  // the start goes on; zero or more, 0 included, ends the program with that exit status.
  if (int status = AnswerHelpOrVersion(argc, argv, "unseq", kUsage); status >= 0) return status;
  return DeconverterMain(argc, argv);
}
