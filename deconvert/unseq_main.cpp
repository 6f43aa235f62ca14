#include "deconvert/deconverter_startup.h"

int main(int argc, char** argv) { return DeconverterMain(argc, argv); }
