/*
 * Opens what waits for the user, starting from the front of the list, and blinks until the list is
 * empty. Queue adds an item and can start the timer; each tick flips the global phase and lights
 * the tray, the notice button and the senders' tree items from it. OpenNext picks the opener by
 * the class of the first item. Windows and timer are reached through the hooks alone.
 */
#include "WaitingQueue.h"

#include "ChatNotify.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "SessionState.h"
#include "UserRecord.h"

#include <QLoggingCategory>

#include <string>
#include <utility>

Q_LOGGING_CATEGORY(lcWaiting, "vorlan.main.waiting")

namespace {

// Gives an empty string when the field cannot be read.
QString Field(const char* message, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return CommandMessageGetField(message, key, value, sizeof value) ? GbkToQString(value) : QString();
}

} // namespace

CWaitingQueue::CWaitingQueue(WaitingQueueHooks hooks) : m_hooks(std::move(hooks))
{
}

void CWaitingQueue::Queue(std::unique_ptr<WaitingItem> item)
{
    // The list's answer decides whether the timer starts; a false leaves it as it is.
    if (m_list.Queue(std::move(item)))
        m_hooks.blinkTimer(true);
}

void CWaitingQueue::Free()
{
    m_list.Clear();
}

void CWaitingQueue::EndBlinkingWhenNothingWaits()
{
    if (m_list.Empty())
        StopBlinking();
}

void CWaitingQueue::StopBlinking()
{
    m_hooks.blinkTimer(false);
    m_hooks.lightNoticeButton(false);
    m_hooks.showTrayStatus();
}

void CWaitingQueue::BlinkContacts(int phase)
{
    const int image = phase ? 0 : -1;
    for (const auto& item : m_list.Items()) {
        if (WaitingClassOf(*item) != WaitingClass::UserText)
            continue;
        if (const UserRecord* user = m_hooks.findUser(item->uid))
            m_hooks.treeImage(*user, image);
    }
}

void CWaitingQueue::OpenNext()
{
    if (m_list.Empty()) {
        m_hooks.bringUp();
        return;
    }
    const WaitingItem& first = m_list.Front();
    switch (WaitingClassOf(first)) {
    case WaitingClass::GroupNotice:
        m_hooks.openGroupNotice();
        break;
    case WaitingClass::GroupMessage:
        m_hooks.openGroupMessages(first.groupMajor, first.groupMinor);
        break;
    case WaitingClass::SystemNotice:
        OpenNextNotice();
        break;
    case WaitingClass::UserText:
        OpenText(first.uid);
        break;
    }
}

void CWaitingQueue::OpenText(std::uint32_t uid)
{
    UserRecord* user = m_hooks.findUser(uid);
    if (!user) {
        // Blacklisted or forgotten since the text came: nobody opens it any more, so it leaves the queue and
        // the next item opens in its place.
        while (Take(uid, 0))
            qCInfo(lcWaiting) << "waiting text of" << uid << ", a user in no list, dropped";
        // The loop above may have emptied the list, so the timer, button and tray are put back
        // first.
        EndBlinkingWhenNothingWaits();
        // Without this check OpenNext would bring up the main window for an empty list. With two
        // texts of an unlisted 10001 and then one of a listed 10002, both are dropped and the chat
        // with 10002 opens.
        if (!m_list.Empty())
            OpenNext();
        return;
    }
    // Takes one text for each call. Blinking is not ended here: if the list is now empty, the next
    // tick stops it.
    const WaitingItem* item = Take(uid, 0);
    if (!item)
        return;
    ChatTextNotice notice{};
    FillChatTextNoticeFromText(notice, item->text, item->value);
    m_hooks.openChat(user, notice);
}

void CWaitingQueue::OpenNextNotice()
{
    const WaitingItem* item = Take(0, 1);
    // Nothing could be taken, yet a notice waits: the group notice window is opened for it instead
    // of the records.
    if (!item && m_list.NoticeWaits()) {
        m_hooks.openGroupNotice();
        return;
    }
    if (!item) {
        m_hooks.openNoticeList();
        return;
    }
    EndBlinkingWhenNothingWaits();
    switch (item->kind) {
    case WAITING_KIND_BROADCAST:
        m_hooks.openBroadcast(item->text);
        return;
    case WAITING_KIND_ADS:
        // The notice shows what the advertisement says, not its message.
        m_hooks.openRequestNotice(static_cast<int>(item->kind), item->uid,
                                  QStringToGbk(Field(item->text, "content")).c_str());
        return;
    case WAITING_KIND_SMS:
        m_hooks.openShortMessage(item);
        return;
    case WAITING_KIND_WEB_MESSAGES:
        // Taken; where notices are not to pop up, the customer service page shows them instead of the popup.
        if (g_ClientSettings.bNoticePopupOff)
            m_hooks.openWebMessages();
        return;
    default:
        m_hooks.openRequestNotice(static_cast<int>(item->kind), item->uid, item->text);
        return;
    }
}

void CWaitingQueue::OnBlinkTimer()
{
    // The phase flips before the empty check, so it also changes on the tick that stops the
    // blinking.
    g_bBlinkPhase = !g_bBlinkPhase;
    if (m_list.Empty()) {
        StopBlinking();
        return;
    }
    m_hooks.lightNoticeButton(m_list.NoticeWaits() && g_bBlinkPhase);
    const WaitingItem& first = m_list.Front();
    bool blinks = false;
    if (WaitingItemBlinksByKind(first))
        blinks = true;
    else if (first.kind == WAITING_KIND_GROUP_MESSAGE)
        blinks = m_hooks.groupExists(first.groupMajor, first.groupMinor);
    else
        blinks = m_hooks.findUser(first.uid) != nullptr;
    // An item whose group or sender is no longer found keeps the tray blank in both phases;
    // otherwise phase 1 shows Online and phase 0 Blank.
    m_hooks.trayIcon(blinks && g_bBlinkPhase ? TrayIconKind::Online : TrayIconKind::Blank);
    BlinkContacts(g_bBlinkPhase);
}
