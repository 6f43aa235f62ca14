#include "player/player_state.h"

int ShowPlayerMessage(Host* owner, const std::string& text, MessageIcon icon) {
  MessageRequest request;
  request.text = text;
  request.caption = kPlayerCaption;
  request.icon = icon;
  request.buttons = MessageButtons::Ok;
  ShowMessageBox(owner, request);
  return 0;
}
