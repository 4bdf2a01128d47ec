#include "ChatNotify.h"
#include "CommandMessage.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "MessageBoxes.h"
#include "Prompter.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <string>

Q_LOGGING_CATEGORY(lcWaiting, "vorlan.main.waiting")

namespace {

QString Field(const char* message, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    return CommandMessageGetField(message, key, value, sizeof value) ? GbkToQString(value) : QString();
}

// A notice's send time "%Y%m%d%H%M%S" as the viewer shows it; the text itself when it does not read.
QString NoticeTime(const QString& timenow)
{
    const QDateTime time = QDateTime::fromString(timenow, QStringLiteral("yyyyMMddHHmmss"));
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : timenow;
}

} // namespace

bool WaitingItemBlinksByKind(const WaitingItem& item)
{
    if (item.uid < kFirstUserUid)
        return true;
    const std::uint32_t kind = item.kind;
    return (kind >= 2 && kind <= 5) || (kind >= 9 && kind <= 20);
}

WaitingClass WaitingClassOf(const WaitingItem& item)
{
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
    if (m_waitingItems.empty())
        SetTimer(TIMER_WAITING_BLINK, TIMER_WAITING_BLINK_PERIOD);
    m_waitingItems.push_back(std::move(item));
}

void CMainDlg::FreeWaitingItems()
{
    m_waitingItems.clear();
}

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
    ShowTrayStatus();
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
            OpenClusterNotice();
        else
            OpenClusterMessages(first.groupMajor, first.groupMinor);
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
    if (!user && FindUserInList(&m_listBlack, uid)) {
        // Put on the blacklist after the text came: nobody opens it any more, so it leaves the queue.
        while (TakeWaitingItem(uid, 0))
            qCInfo(lcWaiting) << "waiting text of the blacklisted" << uid << "dropped";
        EndBlinkingWhenNothingWaits();
        return;
    }
    if (!user)
        user = FindOrAddStranger(uid);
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
    if (!item) {
        qCInfo(lcWaiting) << "no notice waits; the notice records have no window in this build";
        return;
    }
    EndBlinkingWhenNothingWaits();
    // Unread web messages have no page to go to here: taking the item is all there is to it.
    if (item->kind == WAITING_KIND_WEB_MESSAGES)
        return;
    const QString text = WaitingNoticeText(*item);
    Prompter().MessageBox(this, text, QStringLiteral("系统消息"), MB_OK | MB_ICONINFORMATION);
}

QString CMainDlg::WaitingNoticeText(const WaitingItem& item) const
{
    const UserRecord* user = FindUser(item.uid);
    const QString who = user ? QStringLiteral("%1(%2)").arg(GbkToQString(GetUserDisplayName(user))).arg(item.uid)
                             : QString::number(item.uid);
    const QString content = GbkToQString(RecordText(item.text));
    switch (item.kind) {
    case WAITING_KIND_REQUEST_ACCEPTED:
        return QStringLiteral("用户 %1 通过了您的添加请求。").arg(who);
    case WAITING_KIND_AUTH_ASKED:
        return QStringLiteral("用户 %1 请求您通过身份认证。").arg(who)
               + (content.isEmpty() ? QString() : QStringLiteral("\n\n") + content);
    case WAITING_KIND_REQUEST_REFUSED:
        return QStringLiteral("用户 %1 拒绝了您的添加请求。").arg(who);
    case WAITING_KIND_ADDED_BY:
        return QStringLiteral("用户 %1 已经将您加入到联系人名单。").arg(who);
    case WAITING_KIND_BROADCAST:
        return NoticeTime(Field(item.text, "timenow")) + QStringLiteral("\n\n") + Field(item.text, "content");
    case WAITING_KIND_ADS:
    case WAITING_KIND_SMS:
        return Field(item.text, "content");
    default:
        return content;
    }
}
