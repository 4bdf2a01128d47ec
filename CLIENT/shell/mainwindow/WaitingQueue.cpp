#include "WaitingQueue.h"

#include "BitmapRgnButton.h"
#include "ChatNotify.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "EdgeDock.h"
#include "GbkText.h"
#include "GroupController.h"
#include "MainDlg.h"
#include "MainTimers.h"
#include "NoticeController.h"
#include "SessionState.h"
#include "WebLinkBuilders.h"

#include <QLoggingCategory>

#include <string>

Q_LOGGING_CATEGORY(lcWaiting, "vorlan.main.waiting")

namespace {

QString Field(const char* message, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return CommandMessageGetField(message, key, value, sizeof value) ? GbkToQString(value) : QString();
}

} // namespace

CWaitingQueue::CWaitingQueue(CMainDlg& main) : m_main(main)
{
}

void CWaitingQueue::Queue(std::unique_ptr<WaitingItem> item)
{
    if (m_list.Queue(std::move(item)))
        m_main.SetTimer(TIMER_WAITING_BLINK, TIMER_WAITING_BLINK_PERIOD);
}

void CWaitingQueue::Free()
{
    m_list.Clear();
}

void CWaitingQueue::EndBlinkingWhenNothingWaits()
{
    if (!m_list.Empty())
        return;
    m_main.KillTimer(TIMER_WAITING_BLINK);
    LightNoticeButton(false);
    m_main.ShowTrayStatus();
}

// The tray is not the only place a notice shows: a desktop without one has the button.
void CWaitingQueue::LightNoticeButton(bool lit)
{
    if (CBitmapRgnButton* button = m_main.ContactsArea().BottomButton(1231))
        button->SetLit(lit);
}

void CWaitingQueue::BlinkContacts(int phase)
{
    CContactTreeCtrl* tree = m_main.ContactTree();
    if (!tree)
        return;
    const int image = phase ? 0 : -1;
    for (const auto& item : m_list.Items()) {
        if (WaitingClassOf(*item) != WaitingClass::UserText)
            continue;
        const UserRecord* user = m_main.FindContactOrStranger(item->uid);
        if (!user || !user->treeItem)
            continue;
        const auto treeItem = static_cast<HTREEITEM>(user->treeItem);
        tree->SetItemImage(treeItem, image, image);
        tree->SetItemData(treeItem, user->uid);
    }
}

void CWaitingQueue::OpenNext()
{
    if (m_list.Empty()) {
        m_main.EdgeDock().Restore();
        return;
    }
    const WaitingItem& first = m_list.Front();
    switch (WaitingClassOf(first)) {
    case WaitingClass::GroupNotice:
    case WaitingClass::GroupMessage:
        if (WaitingClassOf(first) == WaitingClass::GroupNotice)
            m_main.GroupControl().OpenClusterNotice();
        else
            m_main.GroupControl().OpenClusterMessages(first.groupMajor, first.groupMinor);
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
    UserRecord* user = m_main.FindContactOrStranger(uid);
    if (!user) {
        // Blacklisted or forgotten since the text came: nobody opens it any more, so it leaves the queue and
        // the next item opens in its place.
        while (Take(uid, 0))
            qCInfo(lcWaiting) << "waiting text of" << uid << ", a user in no list, dropped";
        EndBlinkingWhenNothingWaits();
        if (!m_list.Empty())
            OpenNext();
        return;
    }
    const WaitingItem* item = Take(uid, 0);
    if (!item)
        return;
    ChatTextNotice notice{};
    FillChatTextNoticeFromText(notice, item->text, item->value);
    m_main.OpenChatWindow(user, &notice);
}

void CWaitingQueue::OpenNextNotice()
{
    const WaitingItem* item = Take(0, 1);
    if (!item && m_list.NoticeWaits()) {
        m_main.GroupControl().OpenClusterNotice();
        return;
    }
    if (!item) {
        m_main.Notices().OpenNoticeList();
        return;
    }
    EndBlinkingWhenNothingWaits();
    switch (item->kind) {
    case WAITING_KIND_BROADCAST:
        m_main.Notices().OpenNoticeRecord(item->text);
        return;
    case WAITING_KIND_ADS:
        // The notice shows what the advertisement says, not its message.
        m_main.Notices().OpenAddFriendNotice(static_cast<int>(item->kind), item->uid,
                                             QStringToGbk(Field(item->text, "content")).c_str());
        return;
    case WAITING_KIND_SMS:
        m_main.Notices().OpenSmsRecvWindow(item);
        return;
    case WAITING_KIND_WEB_MESSAGES:
        // Taken; where notices are not to pop up, the customer service page shows them instead of the popup.
        if (g_ClientSettings.bNoticePopupOff) {
            m_main.Popup().Hide();
            OpenCustomerServicePage();
        }
        return;
    default:
        m_main.Notices().OpenAddFriendNotice(static_cast<int>(item->kind), item->uid, item->text);
        return;
    }
}

void CWaitingQueue::OnBlinkTimer()
{
    g_bBlinkPhase = !g_bBlinkPhase;
    if (m_list.Empty()) {
        m_main.KillTimer(TIMER_WAITING_BLINK);
        LightNoticeButton(false);
        m_main.ShowTrayStatus();
        return;
    }
    LightNoticeButton(m_list.NoticeWaits() && g_bBlinkPhase);
    const WaitingItem& first = m_list.Front();
    bool blinks = false;
    if (WaitingItemBlinksByKind(first))
        blinks = true;
    else if (first.kind == WAITING_KIND_GROUP_MESSAGE)
        blinks = m_main.Groups().Exists() && m_main.Groups().FindCluster(first.groupMajor, first.groupMinor);
    else
        blinks = m_main.FindContactOrStranger(first.uid) != nullptr;
    m_main.Tray().SetIcon(blinks && g_bBlinkPhase ? TrayIconKind::Online : TrayIconKind::Blank);
    BlinkContacts(g_bBlinkPhase);
}
