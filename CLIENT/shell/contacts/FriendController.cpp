/*
 * Moves users between the contact, stranger and blacklist lists, and follows each request to add a
 * contact up to its answer. A list change sends its request where one is needed, then changes the
 * tree and its lists, then the stored lists and the recent contacts. Adding works in two halves:
 * AddContact and SendVerification note the uid in m_pendingContactAdds, and the answer handlers
 * let AddAcceptedContact create the contact only when TakeRequestedContact finds it there.
 */
#include "FriendController.h"

#include "ChatDlg.h"
#include "ContactRequests.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "ListRecordText.h"
#include "MainRequests.h"
#include "MainWindowEffects.h"
#include "MessageBoxes.h"
#include "MessageRecords.h"
#include "StoredLists.h"
#include "TidPrefix.h"
#include "UserSettings.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(lcFriends, "vorlan.main.friends")

namespace {

// In these four questions %1 takes the user's display name, filled in by ConfirmUserChange.
const QString kAskDeleteContact = QStringLiteral("您确认把 %1 从好友名单中删除吗？");
const QString kAskToBlacklist = QStringLiteral("您确认把 %1 放到阻止人名单吗？");
const QString kAskDragStrangerToBlacklist = QStringLiteral("您要把 %1 添加到阻止人名单吗？");
const QString kAskOffBlacklist = QStringLiteral("您确认把 %1 从阻止人名单中删除吗？");

// The source kinds of the tree's drag.
constexpr int kFromContacts = 0;
// Where a known user is kept, as the list store names it.
constexpr int kKindBlack = 1;
constexpr int kKindStranger = 2;
// The result numbers of the add windows: 0 sent, 3 the other side asked for verification.
constexpr int kAddResultSent = 0;
constexpr int kAddResultVerify = 3;

// The kind of an "add_", "snd_" or "aut_" tid: the three letters after the prefix.
bool KindIs(const char* tid, const char* kind)
{
    // Needs a tid with at least its four prefix characters: for "snd_qry10001" the comparison
    // starts at "qry".
    return std::strncmp(tid + 4, kind, 3) == 0;
}

// The new record knows just its uid, so the uid's digits serve as nick: 10001 is shown as "10001"
// until more is known.
std::unique_ptr<UserRecord> NewContact(std::uint32_t uid)
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, std::to_string(uid));
    return record;
}

} // namespace

CFriendController::CFriendController(CContactTreeHost& tree, CStoredLists& stored, IWaitingItems& waiting,
                                     INotifyPopup& popup, QWidget* window, FriendHooks hooks)
    : m_tree(tree), m_stored(stored), m_waiting(waiting), m_popup(popup), m_window(window), m_hooks(std::move(hooks))
{
}

bool CFriendController::ConfirmUserChange(const QString& question, std::uint32_t uid)
{
    const UserRecord* user = m_tree.FindUser(uid);
    if (user == nullptr)
        return false;
    // The text is complete before the box opens, so the record is not touched afterwards, when it
    // may be gone. An unknown uid or any answer but OK counts as no.
    const QString text = question.arg(GbkToQString(GetUserDisplayName(user)));
    return MainMessageBox(text, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void CFriendController::CloseChatWith(std::uint32_t uid)
{
    m_hooks.closeUserWindow(uid);
}

void CFriendController::ForgetStoredUser(const char* listName, std::uint32_t uid)
{
    m_stored.CloseListStore(0);
    // The recent contacts follow the stored lists: a user the store still lists stays there too.
    if (m_stored.RemoveStoredEntry(listName, uid) != 1) {
        qCWarning(lcFriends) << "list store unavailable;" << uid << "stays in" << listName;
        return;
    }
    m_hooks.recentRemoveUser(uid);
}

void CFriendController::PutOnBlacklist(UserList& from, std::uint32_t uid, const char* fromListName)
{
    UserRecord* record = FindUserInList(&from, uid);
    if (record == nullptr)
        return;
    // Copied now because the record is handed to the blacklist before the old group is recounted.
    const std::string group(RecordText(record->group));
    // The tree item goes while the record is still in its old list; AddTreeUser then places the
    // record anew under the blacklist.
    m_tree.DropTreeItem(*record);
    // The same record moves, with its remark: nothing that holds it needs telling.
    std::unique_ptr<UserRecord> moved = RemoveUserFromList(&from, uid);
    UserRecord* black = m_tree.AddTreeUser(&m_tree.m_listBlack, std::move(moved), 1);
    if (black != nullptr)
        m_tree.ApplyUserStatus(*black);
    // Every way to the blacklist recounts the group the contact left.
    m_tree.RecountGroup(group.c_str());
    m_stored.CloseListStore(0);
    // The blacklist entry is written before the former one is removed, so an interruption between
    // the two leaves a double entry, not a missing user. ForgetStoredUser also clears the recent
    // contacts when the removal works.
    m_stored.StoreUserRecord(black, kBlackListName);
    ForgetStoredUser(fromListName, uid);
}

void CFriendController::OnDeleteContact()
{
    DeleteContact(m_tree.MenuUserUid());
}

void CFriendController::DeleteContact(std::uint32_t uid)
{
    if (m_tree.FindContact(uid) == nullptr) {
        qCInfo(lcFriends) << "delete: " << uid << "is no contact";
        return;
    }
    // The question runs a loop of its own: the contact is looked up again afterwards.
    if (!ConfirmUserChange(kAskDeleteContact, uid) || m_tree.FindContact(uid) == nullptr)
        return;
    CloseChatWith(uid);
    // The second argument tells the lists apart: 0 for a contact, 1 in OnRemoveFromBlacklist. Any
    // result but 1 ends here with the lists untouched, though the chat window is closed by then.
    if (MainRequests().SendDeleteContact(uid, 0) != 1) {
        qCWarning(lcFriends) << "delete of" << uid << "not written; nothing changed";
        return;
    }
    // The group name is copied first, since the record is released before RecountGroup needs it.
    const std::string group(RecordText(m_tree.FindContact(uid)->group));
    m_tree.ReleaseUser(m_tree.m_listContacts, uid, nullptr);
    m_tree.RecountGroup(group.c_str());
    ForgetStoredUser(kContactListName, uid);
}

void CFriendController::OnContactToBlacklist()
{
    ContactToBlacklist(m_tree.MenuUserUid());
}

void CFriendController::ContactToBlacklist(std::uint32_t uid)
{
    if (m_tree.FindContact(uid) == nullptr) {
        qCInfo(lcFriends) << "to blacklist:" << uid << "is no contact";
        return;
    }
    if (!ConfirmUserChange(kAskToBlacklist, uid) || m_tree.FindContact(uid) == nullptr)
        return;
    CloseChatWith(uid);
    // A result of 1 means that the request was written, not that the server agreed: the lists
    // change at once, without waiting for an answer.
    if (MainRequests().SendBlackListAdd(uid) != 1) {
        qCWarning(lcFriends) << "blacklist request for" << uid << "not written; nothing changed";
        return;
    }
    PutOnBlacklist(m_tree.m_listContacts, uid, kContactListName);
}

void CFriendController::OnStrangerToBlacklist()
{
    StrangerToBlacklist(m_tree.MenuUserUid());
}

void CFriendController::StrangerToBlacklist(std::uint32_t uid)
{
    if (FindUserInList(&m_tree.m_listStrangers, uid) == nullptr) {
        qCInfo(lcFriends) << "to blacklist:" << uid << "is no stranger";
        return;
    }
    // The second lookup guards against a stranger who left the list while the question was open,
    // for example by becoming a contact.
    if (!ConfirmUserChange(kAskToBlacklist, uid) || FindUserInList(&m_tree.m_listStrangers, uid) == nullptr)
        return;
    CloseChatWith(uid);
    if (MainRequests().SendBlackListAdd(uid) != 1) {
        qCWarning(lcFriends) << "blacklist request for" << uid << "not written; nothing changed";
        return;
    }
    PutOnBlacklist(m_tree.m_listStrangers, uid, kUnknownListName);
}

void CFriendController::OnRemoveFromBlacklist()
{
    const std::uint32_t uid = m_tree.MenuUserUid();
    if (FindUserInList(&m_tree.m_listBlack, uid) == nullptr) {
        qCInfo(lcFriends) << "off the blacklist:" << uid << "is not blacklisted";
        return;
    }
    if (!ConfirmUserChange(kAskOffBlacklist, uid) || FindUserInList(&m_tree.m_listBlack, uid) == nullptr)
        return;
    CloseChatWith(uid);
    if (MainRequests().SendDeleteContact(uid, 1) != 1) {
        qCWarning(lcFriends) << "removal of" << uid << "from the blacklist not written; nothing changed";
        return;
    }
    // The user is released, not moved: afterwards this code lists them neither as a contact nor as
    // a stranger, and no contact group needs a recount.
    m_tree.ReleaseUser(m_tree.m_listBlack, uid, nullptr);
    ForgetStoredUser(kBlackListName, uid);
}

void CFriendController::OnDeleteStranger()
{
    DeleteStranger(m_tree.MenuUserUid());
}

// Unlike the other removals this asks no question and sends no request; the change stays in the
// tree, the stored lists and the recent contacts.
void CFriendController::DeleteStranger(std::uint32_t uid)
{
    if (FindUserInList(&m_tree.m_listStrangers, uid) == nullptr) {
        qCInfo(lcFriends) << "delete stranger:" << uid << "is no stranger";
        return;
    }
    CloseChatWith(uid);
    m_tree.ReleaseUser(m_tree.m_listStrangers, uid, nullptr);
    ForgetStoredUser(kUnknownListName, uid);
}

void CFriendController::ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid)
{
    // Here sourceKind does not matter, because OnAddAsContactUid looks up for itself which list
    // holds the uid.
    if (toBlack == 0) {
        OnAddAsContactUid(uid);
        return;
    }
    // Any sourceKind other than 0 means the strangers. With (0, 1, uid) a contact goes to the
    // blacklist, with (1, 1, uid) a stranger does.
    UserList& from = sourceKind == kFromContacts ? m_tree.m_listContacts : m_tree.m_listStrangers;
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

void CFriendController::OnAddAsContact()
{
    OnAddAsContactUid(m_tree.MenuUserUid());
}

// Sends the request and leaves the lists alone; the user moves to the contacts in
// AddAcceptedContact once the acceptance arrives. The list that holds the uid decides the kind
// sent, and a uid in neither list sends nothing.
void CFriendController::OnAddAsContactUid(std::uint32_t uid)
{
    int sent = 0;
    if (FindUserInList(&m_tree.m_listStrangers, uid) != nullptr)
        sent = AddContact(uid, ADD_KIND_UNKNOWN);
    else if (FindUserInList(&m_tree.m_listBlack, uid) != nullptr)
        sent = AddContact(uid, ADD_KIND_BLACK);
    else {
        qCInfo(lcFriends) << "add as contact:" << uid << "is neither a stranger nor blacklisted";
        return;
    }
    if (sent != 1)
        qCWarning(lcFriends) << "request to add" << uid << "not written";
    CloseChatWith(uid);
}

int CFriendController::ShowFriendAddedDialog(const UserRecord* record)
{
    if (record == nullptr)
        return 0;
    // Modeless and parentless, as one per addition; it deletes itself when closed.
    m_hooks.showAddToGroup(record->uid);
    const QString text =
        QStringLiteral("\n用户 %1 已经添加到您的好友名单。\n").arg(GbkToQString(GetUserDisplayName(record)));
    // The result is 1 when the notice was saved, 0 when it was not or when there is no record.
    return SaveAddContactRecord(m_tree.LoginUid(), QStringToGbk(text).c_str()) ? 1 : 0;
}

int CFriendController::AddContact(std::uint32_t uid, int kind)
{
    if (m_tree.FindContact(uid) != nullptr) {
        ResMessageBox(32817, 32829, m_window, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const int written = MainRequests().SendAddContact(uid, kind);
    // Noted only once written, so a request that never left cannot make a later acceptance pass.
    // The set keeps one entry however often the same uid is asked for, so one answer settles them
    // all.
    if (written == 1)
        m_pendingContactAdds.insert(uid);
    return written;
}

int CFriendController::SendVerification(std::uint32_t uid, const char* text)
{
    const int sent = BuildAuthRequest(uid, "contact", "go", 0, text);
    // The uid may still be pending from AddContact, in which case the insert changes nothing; if
    // it was taken out meanwhile, this makes the coming acceptance count again.
    if (sent == 1)
        m_pendingContactAdds.insert(uid);
    return sent;
}

int CFriendController::SendAuthAnswer(std::uint32_t uid, const char* item, const char* result)
{
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::SendAuthAnswer(uid, item, result);
}

bool CFriendController::TakeRequestedContact(std::uint32_t uid)
{
    // Only a user this user asked to add becomes a contact, whatever the answer says.
    if (m_pendingContactAdds.erase(uid) != 0)
        return true;
    qCWarning(lcFriends) << "acceptance for" << uid << "which was never asked for; ignored";
    return false;
}

// Call this only after TakeRequestedContact agreed, as it does not check the pending requests
// itself. The new contact is created first, then the chat window is pointed at it, and last the
// former record is released. A uid that is a contact already changes nothing.
void CFriendController::AddAcceptedContact(std::uint32_t uid, bool fromAuth)
{
    if (m_tree.FindContact(uid) != nullptr)
        return;
    UserRecord* contact = m_tree.AddTreeUser(&m_tree.m_listContacts, NewContact(uid), 0);
    if (fromAuth)
        m_stored.CloseListStore(0);
    m_stored.StoreUserRecord(contact, kContactListName);
    // An open chat window talks to the contact from now on and no longer offers to add it.
    if (CChatDlg* chat = m_hooks.chatWindow(uid)) {
        // Must come before the loop below, which releases the blacklist or stranger record that
        // the chat may still point at.
        chat->m_pPeer = contact;
        chat->m_bAddAsked = 0;
        chat->OnPeerStatusChanged();
    }
    const std::pair<UserList*, int> former[] = {{&m_tree.m_listBlack, kKindBlack},
                                                {&m_tree.m_listStrangers, kKindStranger}};
    for (const auto& [list, kind] : former) {
        if (FindUserInList(list, uid) == nullptr)
            continue;
        // The new contact goes along as the third argument, where a plain removal passes null.
        m_tree.ReleaseUser(*list, uid, contact);
        m_stored.CloseListStore(0);
        if (m_stored.RemoveStoredEntry(ListNameOfKind(kind), uid) != 1)
            qCWarning(lcFriends) << "list store unavailable; the former entry of" << uid << "stays stored";
        // The search ends at the first list that held the uid, the blacklist being tried before
        // the strangers.
        break;
    }
    // The record holds only the uid and a nick made from it, so the user's details are asked for
    // now.
    MainRequests().SendInfoRequest(uid, INFO_KIND_NEW);
}

void CFriendController::OnContactAddAck(const char* tid)
{
    // "add_" + three letters + the uid.
    if (std::strlen(tid) < 8)
        return;
    const auto uid = static_cast<std::uint32_t>(std::strtoul(tid + 7, nullptr, 10));
    // A "q" kind or "aut" belongs to the search window, which OnAddAck has told already, so no
    // request notice is updated for it.
    const bool fromSearch = tid[4] == 'q' || std::strncmp(tid + 4, "aut", 3) == 0;
    if (!fromSearch)
        m_hooks.showRequestResult(uid, std::strncmp(tid + 4, "bak", 3) == 0 ? 3 : 0);
    // Taking the uid comes first, so that an answer clears the pending request even when the user
    // is a contact by now.
    if (!TakeRequestedContact(uid) || m_tree.FindContact(uid) != nullptr)
        return;
    AddAcceptedContact(uid, false);
    ShowFriendAddedDialog(m_tree.FindContact(uid));
}

void CFriendController::OnContactAddRefused(const char* tid, int error)
{
    if (std::strlen(tid) < 8)
        return;
    const auto uid = static_cast<std::uint32_t>(std::strtoul(tid + 7, nullptr, 10));
    // A user who wants to be asked with a verification, or whom the request went on to, answers later.
    if (error != NOTICE_KIND_AUTH_WANTED && error != kAddResultVerify)
        m_pendingContactAdds.erase(uid);
    // The search wizard shows the answers to the requests it sent.
    if (tid[4] == 'q')
        return;
    // An open notice takes the result and ends the matter; a new one opens only when none is there
    // to show it.
    if (m_hooks.showRequestResult(uid, error))
        return;
    // A wanted verification opens the notice with no result, so that it asks for the text; any
    // other error is passed along to be shown.
    m_hooks.openRequestNotice(uid, error == NOTICE_KIND_AUTH_WANTED ? std::nullopt : std::optional<int>(error));
}

// Being added by someone changes no list here: it queues a waiting item, saves a notice and shows
// a popup.
int CFriendController::OnAddedBy(const AddedByRecord& record)
{
    auto item = std::make_unique<WaitingItem>();
    item->kind = WAITING_KIND_ADDED_BY;
    item->uid = record.uid;
    m_waiting.Queue(std::move(item));
    const UserRecord* user = m_tree.FindUser(record.uid);
    // A known user appears as "Ann(10001)", an unknown one as "10001".
    const QString label = user != nullptr
        ? QStringLiteral("%1(%2)").arg(GbkToQString(GetUserDisplayName(user))).arg(record.uid)
        : QString::number(record.uid);
    const QString text = QStringLiteral("\n用户 %1 已经将您加入到联系人名单。\n").arg(label);
    m_popup.Hide();
    SaveAddContactRecord(m_tree.LoginUid(), QStringToGbk(text).c_str());
    m_popup.Show({POPUP_KIND_CONTACT_REQUEST, QStringLiteral("系统消息"), text, {}, record.uid}, false);
    return 1;
}

// Handles three cases by result: "ok" and "no" answer a request of this user, and anything else is
// another user asking for authorization. Except for an acceptance nobody asked for, each ends as a
// waiting item and a popup.
int CFriendController::OnAuth(const AuthRecord& record)
{
    auto item = std::make_unique<WaitingItem>();
    QString text;
    if (std::strcmp(record.result, "ok") == 0) {
        if (TidIs(record.tid, "aut")) {
            m_hooks.showRequestResult(record.src, std::strncmp(record.tid + 4, "bak", 3) == 0 ? 3 : 0);
        }
        // An acceptance without a pending request stops here, before any contact, waiting item or
        // popup comes of it.
        if (!TakeRequestedContact(record.src))
            return 1;
        // An acceptance under another tid is announced below but creates no contact here.
        if (TidIs(record.tid, "aut")) {
            AddAcceptedContact(record.src, true);
            ShowFriendAddedDialog(m_tree.FindContact(record.src));
        }
        item->kind = WAITING_KIND_REQUEST_ACCEPTED;
        text = QStringLiteral("\n用户 %1 通过了您的添加请求。\n");
    } else if (std::strcmp(record.result, "no") == 0) {
        m_pendingContactAdds.erase(record.src);
        item->kind = WAITING_KIND_REQUEST_REFUSED;
        text = QStringLiteral("\n用户 %1 拒绝了您的添加请求。\n");
    } else {
        item->kind = WAITING_KIND_AUTH_ASKED;
        text = QStringLiteral("\n用户 %1 请求您通过身份认证。\n");
    }
    item->uid = record.src;
    SetRecordText(item->text, RecordText(record.content));
    // Kept aside because the item is moved into the queue on the next line, while the kind is
    // needed after that.
    const std::uint32_t kind = item->kind;
    m_waiting.Queue(std::move(item));
    text = text.arg(record.src);
    m_popup.Hide();
    // Saves the incoming request only: the notice for a contact added above was saved by
    // ShowFriendAddedDialog, and a refusal is not saved.
    if (kind == WAITING_KIND_AUTH_ASKED)
        SaveAddContactRecord(m_tree.LoginUid(), QStringToGbk(text).c_str());
    m_popup.Show({POPUP_KIND_CONTACT_REQUEST, QStringLiteral("系统消息"), text, {}, record.src}, false);
    return 1;
}

void CFriendController::OnAddAck(const char* tid)
{
    // The search window sent "qry" and "aut" requests; the verification it asked for went out.
    if (!KindIs(tid, "aut") || !m_hooks.searchAddResult(kAddResultVerify))
        m_hooks.searchAddAnswer(tid, kAddResultSent);
    OnContactAddAck(tid);
}

void CFriendController::OnAddNak(const char* tid, int error)
{
    // The search side hears of every refusal first; OnContactAddRefused then leaves the "q" kinds
    // to it and shows the rest in a notice.
    m_hooks.searchAddAnswer(tid, error);
    OnContactAddRefused(tid, error);
}

// The uid stays pending here, since being sent on is not yet an answer; OnAuth or an add answer
// settles it later.
int CFriendController::OnSendAddAck(const char* tid)
{
    // "snd_" + kind + uid: the request went to the other side, which now has to answer.
    const auto uid = static_cast<std::uint32_t>(std::strtoul(tid + 7, nullptr, 10));
    if (KindIs(tid, "qry")) {
        m_hooks.searchAddResult(kAddResultVerify);
        return 1;
    }
    // A "bak" kind shows 3, verification wanted, and any other kind shows 0, sent.
    m_hooks.showRequestResult(uid, KindIs(tid, "bak") ? kAddResultVerify : kAddResultSent);
    return 1;
}
