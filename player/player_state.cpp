#include "player/player_state.h"

namespace {
PlayerState& State() {
  static PlayerState state;
  return state;
}
}  // namespace

PlayerState& Player() { return State(); }

void ResetPlayer() { State() = PlayerState{}; }

int ShowPlayerMessage(Host* owner, const std::string& text, MessageIcon icon) {
  MessageRequest request;
  request.text = text;
  request.caption = kPlayerCaption;
  request.icon = icon;
  request.buttons = MessageButtons::Ok;
  ShowMessageBox(owner, request);
  return 0;
}
