#pragma once

#include "ContactAdder.h"
#include "ServerEvents.h"
#include "UserList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class CChatDlg;
class CContactTreeHost;
class CStoredLists;
class INotifyPopup;
class IWaitingItems;
class QWidget;

// What the friends ask of the windows around them, each when they need it.
struct FriendHooks {
    // Closes the user's window among the main window's windows, when one is open.
    std::function<void(std::uint32_t)> closeUserWindow;
    std::function<void(std::uint32_t)> recentRemoveUser;
    // The user's chat window, else null.
    std::function<CChatDlg*(std::uint32_t)> chatWindow;
    // The window that offers a new contact's group.
    std::function<void(std::uint32_t)> showAddToGroup;
    // The user's open contact request notice shows a result; false when none is open.
    std::function<bool(std::uint32_t, int)> showRequestResult;
    // Opens the user's notice that a verification is wanted, showing a result when one is given.
    std::function<void(std::uint32_t, std::optional<int>)> openRequestNotice;
    // The find-user wizard's add page shows a result; false without the wizard.
    std::function<bool(int)> searchAddResult;
    // The answer to a request the find-user wizard sent (tid, result).
    std::function<void(const char*, int)> searchAddAnswer;
};

// Friends, blacklist and strangers, and the requests to add a contact with their answers and the
// authorization asked of this user. Each list change asks where a question is due, closes the user's chat
// window, sends its request and changes the lists, the tree and the stored lists only once the request was
// written. The On... commands act on the user under the last tree menu.
class CFriendController final : public IContactAdder {
public:
    // window parents the warnings.
    CFriendController(CContactTreeHost& tree, CStoredLists& stored, IWaitingItems& waiting, INotifyPopup& popup,
                      QWidget* window, FriendHooks hooks);

    void OnDeleteContact();
    void DeleteContact(std::uint32_t uid);
    void OnContactToBlacklist();
    void ContactToBlacklist(std::uint32_t uid);
    void OnStrangerToBlacklist();
    void StrangerToBlacklist(std::uint32_t uid);
    void OnRemoveFromBlacklist();
    void OnDeleteStranger();
    void DeleteStranger(std::uint32_t uid);
    // The tree's drag: toBlack 1 puts a contact (sourceKind 0) or a stranger on the blacklist, toBlack 0 asks
    // the server to take a stranger or a blacklisted user into the contacts.
    void ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid);
    // "加为好友": asks the server to add the stranger or blacklisted user as a contact.
    void OnAddAsContact();
    void OnAddAsContactUid(std::uint32_t uid);

    // 0 when the uid is a contact already (nothing is sent), else what sending the request gave.
    int AddContact(std::uint32_t uid, int kind) override;
    // The verification text to a user who wants one before being added; its acceptance makes a contact.
    int SendVerification(std::uint32_t uid, const char* text) override;
    int SendAuthAnswer(std::uint32_t uid, const char* item, const char* result);
    int OnAddedBy(const AddedByRecord& record);
    int OnAuth(const AuthRecord& record);
    // The answers to a request to add a contact ("add_" + kind + uid), for the search window and the
    // notice that sent it.
    void OnAddAck(const char* tid);
    void OnAddNak(const char* tid, int error);
    // A contact request sent on ("snd_" tids): the window that asked shows it.
    int OnSendAddAck(const char* tid);
    // Whether a request to add the uid was sent in this run and not answered yet.
    bool IsContactAddPending(std::uint32_t uid) const { return m_pendingContactAdds.count(uid) != 0; }

private:
    bool ConfirmUserChange(const QString& question, std::uint32_t uid);
    void CloseChatWith(std::uint32_t uid);
    void ForgetStoredUser(const char* listName, std::uint32_t uid);
    void PutOnBlacklist(UserList& from, std::uint32_t uid, const char* fromListName);
    // The server accepted a new contact: the add-to-group window and the notice record.
    int ShowFriendAddedDialog(const UserRecord* record);
    void OnContactAddAck(const char* tid);
    void OnContactAddRefused(const char* tid, int error);
    // Takes the uid out of the requests of this run; false when it was never asked for.
    bool TakeRequestedContact(std::uint32_t uid);
    // The contact-adding steps of an accepted request.
    void AddAcceptedContact(std::uint32_t uid, bool fromAuth);

    CContactTreeHost& m_tree;
    CStoredLists& m_stored;
    IWaitingItems& m_waiting;
    INotifyPopup& m_popup;
    QWidget* m_window;
    FriendHooks m_hooks;
    // uids this user asked to add in this run, until the answer.
    std::set<std::uint32_t> m_pendingContactAdds;
};
