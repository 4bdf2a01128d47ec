/*
 * Keeps the queue of items that wait for the user, such as texts, notices and group messages, and
 * opens them. Adding to an empty queue starts the blink timer, and EndBlinkingWhenNothingWaits
 * stops it once the queue is empty again. WaitingClassOf sorts an item into one of four classes,
 * and both the taking and the opening code choose by that class. Opening looks at the front item
 * and then leaves its removal to the handler for its class. A taken item is copied to m_takenItem,
 * which the next take overwrites.
 */
#include "BitmapRgnButton.h"
#include "ChatNotify.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "GroupController.h"
#include "MainDlg.h"
#include "NoticeController.h"
#include "WebLinkBuilders.h"

#include <QLoggingCategory>

#include <string>

Q_LOGGING_CATEGORY(lcWaiting, "vorlan.main.waiting")

namespace {

QString Field(const char* message, const char* key)
{
    // Zeroed at the start. A field that is not found gives an empty QString, so callers need no
    // separate check.
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return CommandMessageGetField(message, key, value, sizeof value) ? GbkToQString(value) : QString();
}

} // namespace

bool WaitingItemBlinksByKind(const WaitingItem& item)
{
    // The sender decides before the kind: a uid below kFirstUserUid makes this true even for a
    // kind outside the ranges below. For other senders kind 5 gives true, kinds 6 and 8 give
    // false, and kind 9 gives true again.
    if (item.uid < kFirstUserUid)
        return true;
    const std::uint32_t kind = item.kind;
    return (kind >= 2 && kind <= 5) || (kind >= 9 && kind <= 20);
}

WaitingClass WaitingClassOf(const WaitingItem& item)
{
    // The order of the tests matters. A group notice from a uid below kFirstUserUid must be
    // recognised here, or the next test would class it as a system notice.
    if (item.kind >= WAITING_KIND_GROUP_NOTICE_FIRST && item.kind <= WAITING_KIND_GROUP_NOTICE_LAST)
        return WaitingClass::GroupNotice;
    if (WaitingItemBlinksByKind(item))
        return WaitingClass::SystemNotice;
    if (item.kind == WAITING_KIND_GROUP_MESSAGE)
        return WaitingClass::GroupMessage;
    return WaitingClass::UserText;
}

void CMainDlg::QueueTimerItem(std::unique_ptr<WaitingItem> item)
{
    if (!item)
        return;
    // Tested before the push, so the timer is set when the first item arrives and is not restarted
    // by later ones, which would keep shifting the blink.
    if (m_waitingItems.empty())
        SetTimer(TIMER_WAITING_BLINK, TIMER_WAITING_BLINK_PERIOD);
    m_waitingItems.push_back(std::move(item));
}

void CMainDlg::FreeWaitingItems()
{
    // Touches the queue alone: the timer, the notice button and the tray stay as they are until
    // EndBlinkingWhenNothingWaits runs.
    m_waitingItems.clear();
}

// Takes the oldest item that fits. A user's text fits by uid whatever the mode. Mode 0 takes
// nothing but such texts, mode 1 adds system notices, mode 2 system and group notices, and mode 3
// system notices and group messages. Returns null when nothing fits.
const WaitingItem* CMainDlg::TakeWaitingItem(std::uint32_t uid, int mode)
{
    for (auto it = m_waitingItems.begin(); it != m_waitingItems.end(); ++it) {
        const WaitingItem& item = **it;
        bool matches = false;
        switch (WaitingClassOf(item)) {
        case WaitingClass::GroupNotice:
            matches = mode == 2;
            break;
        case WaitingClass::SystemNotice:
            matches = mode != 0;
            break;
        case WaitingClass::GroupMessage:
            matches = mode == 3;
            break;
        case WaitingClass::UserText:
            matches = item.uid == uid;
            break;
        }
        if (!matches)
            continue;
        // Copied before the erase, which destroys the queued item. The caller's pointer therefore
        // stays good until the next take, here or in TakeClusterMessageItem.
        m_takenItem = item;
        m_waitingItems.erase(it);
        return &m_takenItem;
    }
    return nullptr;
}

void CMainDlg::EndBlinkingWhenNothingWaits()
{
    if (!m_waitingItems.empty())
        return;
    KillTimer(TIMER_WAITING_BLINK);
    LightNoticeButton(false);
    ShowTrayStatus();
}

bool CMainDlg::NoticeWaits() const
{
    for (const auto& item : m_waitingItems) {
        const WaitingClass kind = WaitingClassOf(*item);
        if (kind == WaitingClass::SystemNotice || kind == WaitingClass::GroupNotice)
            return true;
    }
    return false;
}

// The tray is not the only place a notice shows: a desktop without one has the button.
void CMainDlg::LightNoticeButton(bool lit)
{
    if (CBitmapRgnButton* button = m_contactsArea->BottomButton(1231))
        button->SetLit(lit);
}

void CMainDlg::BlinkWaitingContacts(int phase)
{
    CContactTreeCtrl* tree = ContactTree();
    if (!tree)
        return;
    const int image = phase ? 0 : -1;
    for (const auto& item : m_waitingItems) {
        if (WaitingClassOf(*item) != WaitingClass::UserText)
            continue;
        const UserRecord* user = FindContactOrStranger(item->uid);
        // A user who has no node in the tree has nothing to blink.
        if (!user || !user->treeItem)
            continue;
        const auto treeItem = static_cast<HTREEITEM>(user->treeItem);
        tree->SetItemImage(treeItem, image, image);
        tree->SetItemData(treeItem, user->uid);
    }
}

void CMainDlg::OpenNextWaitingItem()
{
    if (m_waitingItems.empty()) {
        RestoreMainWindow();
        return;
    }
    const WaitingItem& first = *m_waitingItems.front();
    switch (WaitingClassOf(first)) {
    case WaitingClass::GroupNotice:
    case WaitingClass::GroupMessage:
        if (WaitingClassOf(first) == WaitingClass::GroupNotice)
            m_groupControl->OpenClusterNotice();
        else
            m_groupControl->OpenClusterMessages(first.groupMajor, first.groupMinor);
        break;
    case WaitingClass::SystemNotice:
        OpenNextNotice();
        break;
    case WaitingClass::UserText:
        OpenWaitingText(first.uid);
        break;
    }
}

void CMainDlg::OpenWaitingText(std::uint32_t uid)
{
    UserRecord* user = FindContactOrStranger(uid);
    if (!user) {
        // Blacklisted or forgotten since the text came: nobody opens it any more, so it leaves the queue and
        // the next item opens in its place.
        while (TakeWaitingItem(uid, 0))
            qCInfo(lcWaiting) << "waiting text of" << uid << ", a user in no list, dropped";
        EndBlinkingWhenNothingWaits();
        // When the call came from OpenNextWaitingItem, at least the front item has just gone, so
        // this recursion works on a shorter queue and ends.
        if (!m_waitingItems.empty())
            OpenNextWaitingItem();
        return;
    }
    const WaitingItem* item = TakeWaitingItem(uid, 0);
    if (!item)
        return;
    ChatTextNotice notice{};
    FillChatTextNoticeFromText(notice, item->text, item->value);
    OpenChatWindow(user, &notice);
}

void CMainDlg::OpenNextNotice()
{
    const WaitingItem* item = TakeWaitingItem(0, 1);
    // Mode 1 passes over group notices, so if a notice still waits after an empty take, it is a
    // group notice.
    if (!item && NoticeWaits()) {
        m_groupControl->OpenClusterNotice();
        return;
    }
    if (!item) {
        m_notices->OpenNoticeList();
        return;
    }
    // The item is already out of the queue, so blinking can end before its window opens. The
    // pointer still holds, as it refers to m_takenItem.
    EndBlinkingWhenNothingWaits();
    switch (item->kind) {
    case WAITING_KIND_BROADCAST:
        m_notices->OpenNoticeRecord(item->text);
        return;
    case WAITING_KIND_ADS:
        // The notice shows what the advertisement says, not its message.
        m_notices->OpenAddFriendNotice(static_cast<int>(item->kind), item->uid,
                                       QStringToGbk(Field(item->text, "content")).c_str());
        return;
    case WAITING_KIND_SMS:
        m_notices->OpenSmsRecvWindow(item);
        return;
    case WAITING_KIND_WEB_MESSAGES:
        // Taken; where notices are not to pop up, the customer service page shows them instead of the popup.
        if (g_ClientSettings.bNoticePopupOff) {
            m_pPopup->Hide();
            OpenCustomerServicePage();
        }
        return;
    default:
        m_notices->OpenAddFriendNotice(static_cast<int>(item->kind), item->uid, item->text);
        return;
    }
}

const WaitingItem* CMainDlg::TakeClusterMessageItem(std::uint32_t majorId, std::uint32_t minorId)
{
    for (auto it = m_waitingItems.begin(); it != m_waitingItems.end(); ++it) {
        const WaitingItem& item = **it;
        // Compares the kind itself and not WaitingClassOf, so a group message from a uid below
        // kFirstUserUid is found too. Both halves of the group id have to match.
        if (item.kind != WAITING_KIND_GROUP_MESSAGE || item.groupMajor != majorId || item.groupMinor != minorId)
            continue;
        m_takenItem = item;
        m_waitingItems.erase(it);
        return &m_takenItem;
    }
    return nullptr;
}
