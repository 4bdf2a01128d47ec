#pragma once

#include "UserLists.h"

#include <cstdint>
#include <functional>

// The signed-in user's copy of the contacts, blacklist, strangers and contact groups in the list
// store, so that names and groups show at the next login before the server has answered. Every
// store access is bracketed by the list store's open and close for the login uid; only stored
// information replies keep the store open between calls (until CloseListStore).
class CStoredLists {
public:
    // What the owner does for the lists; each hook may be left empty.
    struct Hooks {
        // Ask the server for one user's information (uid, request kind).
        std::function<void(std::uint32_t, int)> requestInfo;
        // The list store cannot be read: ask for every listed user's information.
        std::function<void()> requestAllInfo;
        // The settings store cannot be read: ask for every backed-up remark.
        std::function<void()> requestAllRemarks;
        // A record's shown data changed (tree item, presence look, recent contacts).
        std::function<void(UserRecord&)> userChanged;
        // A stranger was dropped from the lists; forget it elsewhere.
        std::function<void(std::uint32_t)> strangerDropped;
    };

    explicit CStoredLists(CUserLists& lists);
    ~CStoredLists();
    CStoredLists(const CStoredLists&) = delete;
    CStoredLists& operator=(const CStoredLists&) = delete;

    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Puts the user text (uid 1000 or more) or the group text of the record under its uid.
    int StoreUserRecord(const UserRecord* record, const char* listName);
    // Puts the stranger text of uid into "unknown".
    int SaveStrangerRecord(std::uint32_t uid);
    // Removes the uid's entry from a list; 0 only when the list store cannot be opened.
    int RemoveStoredEntry(const char* listName, std::uint32_t uid);
    // Rewrites the record's existing entry in the list of that kind; no entry, nothing written.
    int UpdateStoredUserRecord(const UserRecord* record, int listKind, int withGroup);
    // Puts a received information reply under the record's uid, keeping the list store open for the
    // next one.
    void StoreRecordText(const UserRecord* record, const char* text, int listKind);
    // Closes the held list store: mode 0 for good, any other mode so that the next stored reply
    // opens it again.
    void CloseListStore(int mode);

    // Reads "unknown" into the strangers and drops the oldest beyond 99 when more than 100 came;
    // 0 when the list store cannot be opened.
    int LoadStrangerList();
    // Fills every contact and blacklisted user from the stored texts and remark copies, asking the
    // server for what is missing; 0 when the list store cannot be opened.
    int LoadStoredListDetails();
    // Applies the stored sign names and signature texts to contacts, blacklist and strangers.
    int ApplySignTexts();
    // When the uid is a contact or blacklisted, removes it from "unknown" and returns its record.
    UserRecord* DropStrangerEntry(std::uint32_t uid);

private:
    std::uint32_t LoginUid() const { return m_lists.LoginUid(); }
    void LoadDetails(UserList& list, const char* listName, bool contacts, bool remarks);
    void UserChanged(UserRecord& record);
    void RequestInfo(std::uint32_t uid, int kind);

    CUserLists& m_lists;
    Hooks m_hooks;
    int m_bListStoreHeld = 0;
    int m_bListStoreDone = 0;
    bool m_heldOpen = false;
};
