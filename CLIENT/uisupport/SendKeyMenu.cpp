/*
 * Lets the user choose whether Enter or Ctrl+Enter sends a message, and applies that choice to key
 * presses. The menu shows g_Settings.nSendKey, SetSendKeyMode changes it and TakeSendKey reads it
 * on each key, so a new choice works at once in every input that calls it.
 */
#include "SendKeyMenu.h"

#include "ClientSettings.h"
#include "MenuEx.h"
#include "SessionState.h"
#include "UserSettings.h"

#include <QCursor>
#include <QKeyEvent>
#include <QTextEdit>

namespace {

void RegisterSendKeyMenu()
{
    // The resource is registered once; later calls find it and leave.
    if (FindMenuResource(IDR_SEND_KEY_MENU))
        return;
    RegisterMenuResource(IDR_SEND_KEY_MENU,
                         {MenuTemplateItem::Popup(QStringLiteral("如何发送"),
                                                  {MenuTemplateItem::Command(ID_SEND_BY_ENTER, QStringLiteral("按Enter键发送消息")),
                                                   MenuTemplateItem::Command(ID_SEND_BY_CTRL_ENTER,
                                                                             QStringLiteral("按Ctrl+Enter键发送消息"))})});
}

} // namespace

int TrackSendKeyMenu(QWidget* owner)
{
    RegisterSendKeyMenu();
    CMenuEx menu(owner);
    menu.LoadMenu(IDR_SEND_KEY_MENU);
    // The template has one top-level entry, the popup, hence index 0.
    CMenuEx* popup = menu.GetSubMenu(0);
    if (!popup)
        return 0;
    popup->CheckMenuItem(ID_SEND_BY_ENTER, g_Settings.nSendKey == 0);
    popup->CheckMenuItem(ID_SEND_BY_CTRL_ENTER, g_Settings.nSendKey == 1);
    return popup->TrackPopupMenu(QCursor::pos() + QPoint(5, 5));
}

bool SetSendKeyMode(int mode)
{
    if (mode != 0 && mode != 1)
        return false;
    g_Settings.nSendKey = mode;
    // With no user signed in (uid 0) the mode changes only in memory.
    if (g_dwLoginUid != 0)
        SetIntParam(g_dwLoginUid, "enter_or_ctrl_enter", mode);
    return true;
}

void ChooseSendKeyMode(QWidget* owner)
{
    const int command = TrackSendKeyMenu(owner);
    // A dismissed menu returns 0, which matches neither command, so the mode stays as it was.
    if (command == static_cast<int>(ID_SEND_BY_ENTER))
        SetSendKeyMode(0);
    else if (command == static_cast<int>(ID_SEND_BY_CTRL_ENTER))
        SetSendKeyMode(1);
}

bool TakeSendKey(const QKeyEvent& key, QTextEdit& input, const std::function<void()>& send)
{
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter; both count.
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    const bool ctrl = (key.modifiers() & Qt::ControlModifier) != 0;
    // Sends when the mode and the Ctrl state agree: mode 1 with Ctrl, or mode 0 without. Other
    // modifiers are not looked at, so Shift+Enter sends in mode 0.
    if ((g_Settings.nSendKey == 1) == ctrl) {
        send();
        return true;
    }
    // A plain Enter that does not send breaks the line by itself; Ctrl+Enter needs the break put in.
    if (!ctrl)
        return false;
    input.textCursor().insertBlock();
    return true;
}
