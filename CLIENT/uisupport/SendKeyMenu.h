#pragma once

#include <functional>

class QKeyEvent;
class QTextEdit;
class QWidget;

// The menu resource "如何发送" and its two commands.
constexpr unsigned IDR_SEND_KEY_MENU = 519;
constexpr unsigned ID_SEND_BY_ENTER = 32899;
constexpr unsigned ID_SEND_BY_CTRL_ENTER = 32900;

// Shows the send-key menu at the cursor moved 5 pixels right and down, the current choice checked,
// until the user picks or dismisses it: the chosen command, 0 for none. The owner's command handler
// then calls SetSendKeyMode.
int TrackSendKeyMenu(QWidget* owner);

// A key pressed in a text window's input, under the stored send key: Enter or Ctrl+Enter calls send, the
// other one breaks the line. True when the key was taken; false leaves it to the input.
bool TakeSendKey(const QKeyEvent& key, QTextEdit& input, const std::function<void()>& send);

// The menu, then the choice applied: what the send-key buttons of the text windows do.
void ChooseSendKeyMode(QWidget* owner);

// 0 sends with Enter, 1 with Ctrl+Enter: the choice takes effect and is stored for the signed-in user;
// false for any other mode.
bool SetSendKeyMode(int mode);
