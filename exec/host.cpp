/*
 * Passes a message request to its host unchanged, guarding the virtual call against null.
 */
#include "exec/host.h"

int ShowMessageBox(Host* owner, const MessageRequest& request) {
  if (!owner) return AnswerNone;
  return owner->ShowMessage(request);
}
