// A second start in its own process: exits 0 when a window of the given
// class and title runs (and has been asked to come to the top), 1 when none.
#include <QCoreApplication>

#include "exec/qt/single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  return BringExistingInstanceToTop(argv[1], argv[2]) ? 0 : 1;
}
