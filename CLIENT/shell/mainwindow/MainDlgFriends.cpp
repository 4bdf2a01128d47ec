/*
 * Carries out the user's changes to the contacts, the strangers and the blacklist, chosen in the
 * menu or made by dragging in the tree. Deleting a contact, blacklisting a user and taking one off
 * the blacklist share one order: lookup, question, second lookup, request to the server, and only
 * after a written request the change of the lists and the store. A failed send therefore leaves
 * the user in the same list. Deleting a stranger involves no request, and adding a contact only
 * sends one, without moving the record.
 */
#include "MainDlg.h"

#include "AddToGroupDlg.h"
#include "ChatDlg.h"
#include "ContactRequests.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "ListRecordText.h"
#include "MainRequests.h"
#include "MessageBoxes.h"
#include "MessageRecords.h"
#include "UserSettings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFriends, "vorlan.main.friends")

namespace {

const QString kAskDeleteContact = QStringLiteral("您确认把 %1 从好友名单中删除吗？");
const QString kAskToBlacklist = QStringLiteral("您确认把 %1 放到阻止人名单吗？");
const QString kAskDragStrangerToBlacklist = QStringLiteral("您要把 %1 添加到阻止人名单吗？");
const QString kAskOffBlacklist = QStringLiteral("您确认把 %1 从阻止人名单中删除吗？");

// The source kinds of the tree's drag.
constexpr int kFromContacts = 0;

} // namespace

// False covers an unknown uid, for which no box appears, as well as any answer but OK. The box
// runs its own event loop, so records found before this call may be gone after it.
bool CMainDlg::ConfirmUserChange(const QString& question, std::uint32_t uid)
{
    const UserRecord* user = FindUser(uid);
    if (user == nullptr)
        return false;
    const QString text = question.arg(GbkToQString(GetUserDisplayName(user)));
    return MainMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void CMainDlg::CloseChatWith(std::uint32_t uid)
{
    if (QWidget* window = KeyedListFind(&m_msgWindows, uid))
        window->close();
}

// Changes only the store and the recent contacts. Callers take the record out of its list in
// memory before they come here.
void CMainDlg::ForgetStoredUser(const char* listName, std::uint32_t uid)
{
    m_storedLists.CloseListStore(0);
    // The recent contacts follow the stored lists: a user the store still lists stays there too.
    if (m_storedLists.RemoveStoredEntry(listName, uid) != 1) {
        qCWarning(lcFriends) << "list store unavailable;" << uid << "stays in" << listName;
        return;
    }
    m_contactsArea->RecentRemoveUser(uid);
}

void CMainDlg::PutOnBlacklist(UserList& from, std::uint32_t uid, const char* fromListName)
{
    UserRecord* record = FindUserInList(&from, uid);
    if (record == nullptr)
        return;
    // Copied now, because the recount further down needs the name after the record has left its
    // list.
    const std::string group(RecordText(record->group));
    // Removed before the move, since AddTreeUser puts the same record into the tree again, this
    // time as a blacklisted user.
    DropTreeItem(*record);
    // The same record moves, with its remark: nothing that holds it needs telling.
    std::unique_ptr<UserRecord> moved = RemoveUserFromList(&from, uid);
    UserRecord* black = AddTreeUser(&m_listBlack, std::move(moved), 1);
    if (black != nullptr)
        ApplyUserStatus(*black);
    // Every way to the blacklist recounts the group the contact left.
    RecountGroup(group.c_str());
    m_storedLists.CloseListStore(0);
    // Written to the blacklist before the old entry is removed, so that between the two steps the
    // stored user is in both lists, not in neither.
    m_storedLists.StoreUserRecord(black, kBlackListName);
    ForgetStoredUser(fromListName, uid);
}

// Returns 0 when the menu's uid is below the first user uid, meaning that no user was chosen.
std::uint32_t CMainDlg::MenuUserUid() const
{
    return m_dwMenuContactUid >= kFirstUserUid ? m_dwMenuContactUid : 0;
}

void CMainDlg::OnDeleteContact()
{
    DeleteContact(MenuUserUid());
}

void CMainDlg::DeleteContact(std::uint32_t uid)
{
    if (FindContact(uid) == nullptr) {
        qCInfo(lcFriends) << "delete: " << uid << "is no contact";
        return;
    }
    // The question runs a loop of its own: the contact is looked up again afterwards.
    if (!ConfirmUserChange(kAskDeleteContact, uid) || FindContact(uid) == nullptr)
        return;
    CloseChatWith(uid);
    // Anything but 1 means the request was not written. The contact then stays in the list and the
    // store, which keeps both in step with the server.
    if (MainRequests().SendDeleteContact(uid, 0) != 1) {
        qCWarning(lcFriends) << "delete of" << uid << "not written; nothing changed";
        return;
    }
    // The group name is copied before ReleaseUser takes the contact out of the list; the recount
    // must come after that, or it would still count the user.
    const std::string group(RecordText(FindContact(uid)->group));
    ReleaseUser(m_listContacts, uid, nullptr);
    RecountGroup(group.c_str());
    ForgetStoredUser(kContactListName, uid);
}

void CMainDlg::OnContactToBlacklist()
{
    ContactToBlacklist(MenuUserUid());
}

void CMainDlg::ContactToBlacklist(std::uint32_t uid)
{
    if (FindContact(uid) == nullptr) {
        qCInfo(lcFriends) << "to blacklist:" << uid << "is no contact";
        return;
    }
    if (!ConfirmUserChange(kAskToBlacklist, uid) || FindContact(uid) == nullptr)
        return;
    CloseChatWith(uid);
    if (MainRequests().SendBlackListAdd(uid) != 1) {
        qCWarning(lcFriends) << "blacklist request for" << uid << "not written; nothing changed";
        return;
    }
    PutOnBlacklist(m_listContacts, uid, kContactListName);
}

void CMainDlg::OnStrangerToBlacklist()
{
    StrangerToBlacklist(MenuUserUid());
}

void CMainDlg::StrangerToBlacklist(std::uint32_t uid)
{
    if (FindUserInList(&m_listStrangers, uid) == nullptr) {
        qCInfo(lcFriends) << "to blacklist:" << uid << "is no stranger";
        return;
    }
    // The second lookup is in the strangers' list itself, not through FindUser: while the question
    // was open the user may have moved to another list, and PutOnBlacklist takes the record from
    // this one.
    if (!ConfirmUserChange(kAskToBlacklist, uid) || FindUserInList(&m_listStrangers, uid) == nullptr)
        return;
    CloseChatWith(uid);
    if (MainRequests().SendBlackListAdd(uid) != 1) {
        qCWarning(lcFriends) << "blacklist request for" << uid << "not written; nothing changed";
        return;
    }
    PutOnBlacklist(m_listStrangers, uid, kUnknownListName);
}

void CMainDlg::OnRemoveFromBlacklist()
{
    const std::uint32_t uid = MenuUserUid();
    if (FindUserInList(&m_listBlack, uid) == nullptr) {
        qCInfo(lcFriends) << "off the blacklist:" << uid << "is not blacklisted";
        return;
    }
    if (!ConfirmUserChange(kAskOffBlacklist, uid) || FindUserInList(&m_listBlack, uid) == nullptr)
        return;
    CloseChatWith(uid);
    // The request is the one that deletes a contact; the second argument is 1 for a blacklist
    // entry and 0 for a contact.
    if (MainRequests().SendDeleteContact(uid, 1) != 1) {
        qCWarning(lcFriends) << "removal of" << uid << "from the blacklist not written; nothing changed";
        return;
    }
    ReleaseUser(m_listBlack, uid, nullptr);
    ForgetStoredUser(kBlackListName, uid);
}

void CMainDlg::OnDeleteStranger()
{
    DeleteStranger(MenuUserUid());
}

// Neither asks nor sends anything: the stranger leaves the list in memory, the store and the
// recent contacts.
void CMainDlg::DeleteStranger(std::uint32_t uid)
{
    if (FindUserInList(&m_listStrangers, uid) == nullptr) {
        qCInfo(lcFriends) << "delete stranger:" << uid << "is no stranger";
        return;
    }
    CloseChatWith(uid);
    ReleaseUser(m_listStrangers, uid, nullptr);
    ForgetStoredUser(kUnknownListName, uid);
}

// With toBlack 0 the source kind is ignored, since OnAddAsContactUid finds out for itself which
// list holds the user. Otherwise 0 means the contacts and any other value the strangers.
void CMainDlg::ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid)
{
    if (toBlack == 0) {
        OnAddAsContactUid(uid);
        return;
    }
    // A reference to the member list, not a copy, so the lookup after the question sees changes
    // made while it was open.
    UserList& from = sourceKind == kFromContacts ? m_listContacts : m_listStrangers;
    const QString& question = sourceKind == kFromContacts ? kAskToBlacklist : kAskDragStrangerToBlacklist;
    if (FindUserInList(&from, uid) == nullptr)
        return;
    if (!ConfirmUserChange(question, uid) || FindUserInList(&from, uid) == nullptr)
        return;
    // A stranger's chat window stays open: its texts may still come in as the blacklist refuses them.
    if (sourceKind == kFromContacts)
        CloseChatWith(uid);
    if (MainRequests().SendBlackListAdd(uid) != 1) {
        qCWarning(lcFriends) << "blacklist request for" << uid << "not written; nothing changed";
        return;
    }
    PutOnBlacklist(from, uid, sourceKind == kFromContacts ? kContactListName : kUnknownListName);
}

void CMainDlg::OnAddAsContact()
{
    OnAddAsContactUid(MenuUserUid());
}

// Only asks for the addition. The user's record stays among the strangers or on the blacklist, and
// the list it is found in decides the kind of request.
void CMainDlg::OnAddAsContactUid(std::uint32_t uid)
{
    int sent = 0;
    if (FindUserInList(&m_listStrangers, uid) != nullptr)
        sent = AddContact(uid, ADD_KIND_UNKNOWN);
    else if (FindUserInList(&m_listBlack, uid) != nullptr)
        sent = AddContact(uid, ADD_KIND_BLACK);
    else {
        qCInfo(lcFriends) << "add as contact:" << uid << "is neither a stranger nor blacklisted";
        return;
    }
    if (sent != 1)
        qCWarning(lcFriends) << "request to add" << uid << "not written";
    // Closed whether or not the request was written.
    CloseChatWith(uid);
}

int CMainDlg::ShowFriendAddedDialog(const UserRecord* record)
{
    if (record == nullptr)
        return 0;
    // Modeless and parentless, as one per addition; it deletes itself when closed.
    auto* dialog = new CAddToGroupDlg(this, record->uid);
    dialog->show();
    const QString text = QStringLiteral("\n用户 %1 已经添加到您的好友名单。\n").arg(GbkToQString(GetUserDisplayName(record)));
    // The result tells only whether the text was saved to the message records; the dialog is
    // already on screen by then. The text is converted to GBK for the store.
    return SaveAddContactRecord(LoginUid(), QStringToGbk(text).c_str()) ? 1 : 0;
}
