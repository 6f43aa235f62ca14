/*
 * Wraps ShowMessageBox with the player's caption and a lone OK button.
 */
#include "player/player_state.h"

int ShowPlayerMessage(Host* owner, const std::string& text, MessageIcon icon) {
  ShowMessageBox(owner, {text, kPlayerCaption, icon, MessageButtons::Ok});
  return 0;
}
