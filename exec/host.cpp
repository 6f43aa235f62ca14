#include "exec/host.h"

namespace {
Host* mainHost = nullptr;
}

void SetMainHost(Host* host) { mainHost = host; }

Host* MainHost() { return mainHost; }
