#include "player/player_startup.h"

int main(int argc, char** argv) { return AnivueMain(argc, argv); }
