#include "exec/host.h"

namespace {
Host* mainHost = nullptr;
Host* defaultHost = nullptr;
}  // namespace

void SetMainHost(Host* host) { mainHost = host; }

Host* MainHost() { return mainHost; }

void SetDefaultHost(Host* host) { defaultHost = host; }

Host* DefaultHost() { return defaultHost; }

int ShowMessageBox(Host* owner, const MessageRequest& request) {
  Host* host = owner ? owner : defaultHost;
  if (!host) return AnswerNone;
  return host->ShowMessage(request);
}
