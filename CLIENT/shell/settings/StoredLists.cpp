/*
 * Keeps the user lists in step with their stored copies in the login user's list store, and fills
 * records from that store and from the settings store. Most work happens inside a scope object
 * that opens a store and closes it on every return path. StoreRecordText is different: it takes a
 * hold on the list store that lasts over many calls until CloseListStore or the destructor
 * releases it. Changes and missing data are reported through the hooks, which run while a store is
 * still open.
 */
#include "StoredLists.h"

#include "CommandMessage.h"
#include "ListRecordText.h"
#include "Vormmng.h"

#include <QtGlobal>

#include <string>

namespace {

// A server reply kept in the settings store can be as long as any protocol message.
constexpr std::size_t kSettingTextSize = CMD_MSG_BUFFER_SIZE;

// The list store of a uid, open for the lifetime of the object when the open succeeded.
class ListStoreScope {
public:
    // The result of the open is kept, because only a successful open may be matched by a close.
    // Callers must test open() before using the store.
    explicit ListStoreScope(std::uint32_t uid)
        : m_uid(uid)
        , m_open(VormmngOpenLists(uid))
    {
    }
    ~ListStoreScope()
    {
        if (m_open)
            VormmngCloseLists(m_uid, 0);
    }
    // A copy would close the same open twice.
    ListStoreScope(const ListStoreScope&) = delete;
    ListStoreScope& operator=(const ListStoreScope&) = delete;

    bool open() const { return m_open; }

private:
    std::uint32_t m_uid;
    bool m_open;
};

// The settings store of a uid, closed with save.
class SettingsStoreScope {
public:
    explicit SettingsStoreScope(std::uint32_t uid)
        : m_uid(uid)
        , m_open(VormmngOpenSettings(uid))
    {
    }
    ~SettingsStoreScope()
    {
        if (m_open)
            VormmngCloseSettings(m_uid, 1);
    }
    SettingsStoreScope(const SettingsStoreScope&) = delete;
    SettingsStoreScope& operator=(const SettingsStoreScope&) = delete;

    bool open() const { return m_open; }
    // Closes now and tells whether the close succeeded.
    bool Close()
    {
        const bool closed = m_open && VormmngCloseSettings(m_uid, 1);
        // Clearing the flag, even after a failed close, keeps the destructor from closing a second
        // time.
        m_open = false;
        return closed;
    }

private:
    std::uint32_t m_uid;
    bool m_open;
};

std::string PerContactKey(const char* prefix, std::uint32_t uid)
{
    return prefix + std::to_string(uid);
}

// False leaves *value as it was, so a caller that reuses a string must clear it itself. On success
// the text ends at the first zero byte, not at the buffer's size.
bool GetSetting(std::uint32_t loginUid, const std::string& key, std::string* value)
{
    std::string buffer(kSettingTextSize, '\0');
    if (!VormmngGetValue(loginUid, key.c_str(), buffer.data(), buffer.size()))
        return false;
    value->assign(buffer.c_str());
    return true;
}

} // namespace

// Only a reference to the lists is kept, and the destructor still asks it for the login uid, so
// the lists must outlive this object.
CStoredLists::CStoredLists(CUserLists& lists)
    : m_lists(lists)
{
}

CStoredLists::~CStoredLists()
{
    if (m_heldOpen)
        VormmngCloseLists(LoginUid(), 0);
}

int CStoredLists::StoreUserRecord(const UserRecord* record, const char* listName)
{
    char text[kListTextSize];
    // The text is built before the store is opened, so a record that gives no text never touches
    // the store.
    if (BuildStoredRecordText(record, text, sizeof text) != 1)
        return 0;
    ListStoreScope store(LoginUid());
    return store.open() && VormmngListPut(LoginUid(), listName, record->uid, text) ? 1 : 0;
}

int CStoredLists::SaveStrangerRecord(std::uint32_t uid)
{
    char text[kListTextSize];
    if (BuildStrangerText(uid, text, sizeof text) != 1)
        return 0;
    ListStoreScope store(LoginUid());
    return store.open() && VormmngListPut(LoginUid(), kUnknownListName, uid, text) ? 1 : 0;
}

int CStoredLists::RemoveStoredEntry(const char* listName, std::uint32_t uid)
{
    ListStoreScope store(LoginUid());
    if (!store.open())
        return 0;
    // An entry that was never stored is gone as well.
    VormmngListRemove(LoginUid(), listName, uid);
    return 1;
}

int CStoredLists::UpdateStoredUserRecord(const UserRecord* record, int listKind, int withGroup)
{
    if (record == nullptr)
        return 0;
    // This ends the hold for good: replies that reach StoreRecordText later each open and close
    // the store themselves.
    CloseListStore(0);
    ListStoreScope store(LoginUid());
    if (!store.open())
        return 0;
    const char* listName = ListNameOfKind(listKind);
    char text[kListTextSize];
    // A user without an entry counts as success, since there is nothing to rewrite.
    if (!VormmngListGet(LoginUid(), listName, record->uid, text, sizeof text))
        return 1;
    WriteUserFields(record, text, sizeof text, withGroup);
    return VormmngListUpdate(LoginUid(), listName, record->uid, text) ? 1 : 0;
}

// The first reply opens the store and sets the held flag; the following ones only put their text.
// After CloseListStore(1) the next reply opens the store again, while after CloseListStore(0) each
// reply uses a scope of its own.
void CStoredLists::StoreRecordText(const UserRecord* record, const char* text, int listKind)
{
    if (record == nullptr || text == nullptr)
        return;
    const char* listName = ListNameOfKind(listKind);
    if (m_bListStoreDone) {
        // The held store was closed for good: this reply is put on its own.
        ListStoreScope store(LoginUid());
        if (store.open())
            VormmngListPut(LoginUid(), listName, record->uid, text);
        return;
    }
    if (!m_bListStoreHeld) {
        m_heldOpen = VormmngOpenLists(LoginUid());
        // The held flag stays 0 after a failed open, so this reply is dropped and the next one
        // tries the open again.
        if (!m_heldOpen)
            return;
        m_bListStoreHeld = 1;
    }
    VormmngListPut(LoginUid(), listName, record->uid, text);
}

void CStoredLists::CloseListStore(int mode)
{
    // Closing for good is final: a later call with another mode returns here and does not bring
    // the hold back.
    if (m_bListStoreDone)
        return;
    // Only the hold taken by StoreRecordText is released: the store counts its opens.
    if (m_heldOpen) {
        VormmngCloseLists(LoginUid(), 0);
        m_heldOpen = false;
    }
    if (mode == 0) {
        m_bListStoreDone = 1;
        return;
    }
    m_bListStoreDone = 0;
    m_bListStoreHeld = 0;
}

// Appends to the strangers already in memory, in stored order, which puts the oldest at the head
// for TrimStrangers.
int CStoredLists::LoadStrangerList()
{
    ListStoreScope store(LoginUid());
    if (!store.open())
        return 0;
    std::uint32_t id = 0;
    char text[kListTextSize];
    bool more = VormmngListFirst(LoginUid(), kUnknownListName, &id, text, sizeof text);
    while (more) {
        if (auto record = ReadStrangerRecord(text)) {
            // The record joins the list before it is announced, so the hook can already find it
            // there.
            m_lists.m_listStrangers.push_back(std::move(record));
            UserChanged(*m_lists.m_listStrangers.back());
        } else {
            qWarning("stored stranger entry %u skipped: it lacks tid, uid or a non-zero total", id);
        }
        more = VormmngListNext(LoginUid(), kUnknownListName, &id, text, sizeof text);
    }
    // Trimming waits until the walk over the stored entries has ended. With 100 strangers nothing
    // is dropped; with 101 the two oldest go, leaving 99, and each is removed from the store and
    // reported.
    for (std::uint32_t uid : TrimStrangers(&m_lists.m_listStrangers)) {
        VormmngListRemove(LoginUid(), kUnknownListName, uid);
        if (m_hooks.strangerDropped)
            m_hooks.strangerDropped(uid);
    }
    return 1;
}

int CStoredLists::LoadStoredListDetails()
{
    ListStoreScope store(LoginUid());
    if (!store.open()) {
        if (m_hooks.requestAllInfo)
            m_hooks.requestAllInfo();
        return 0;
    }
    {
        // The inner block closes the settings store before the blacklist is read, which needs no
        // remarks. If that store cannot be opened, the contacts are still filled from the list
        // store.
        SettingsStoreScope settings(LoginUid());
        if (!settings.open() && m_hooks.requestAllRemarks)
            m_hooks.requestAllRemarks();
        LoadDetails(m_lists.m_listContacts, kContactListName, true, settings.open());
    }
    LoadDetails(m_lists.m_listBlack, kBlackListName, false, false);
    return 1;
}

// Handles the stored text and the remark copy separately: a contact whose text is missing or
// refused is requested from the server but can still get its remark here. A record with both is
// therefore announced twice.
void CStoredLists::LoadDetails(UserList& list, const char* listName, bool contacts, bool remarks)
{
    char text[kListTextSize];
    for (const auto& record : list) {
        const bool stored = VormmngListGet(LoginUid(), listName, record->uid, text, sizeof text);
        const bool taken = stored
            && (contacts ? ReadContactFields(record.get(), text, LoginUid()) : ReadBlackFields(record.get(), text)) == 1;
        if (taken)
            UserChanged(*record);
        else
            RequestInfo(record->uid, kInfoRequestInit);

        std::string backup;
        if (!remarks || !GetSetting(LoginUid(), PerContactKey("backup_info_", record->uid), &backup))
            continue;
        // An existing remark object is filled again rather than replaced, so pointers to it stay
        // valid.
        if (record->remark == nullptr)
            record->remark = std::make_unique<ContactRemarkRecord>();
        ParseContactRemark(backup.c_str(), record->uid, record->remark.get());
        UserChanged(*record);
    }
}

int CStoredLists::ApplySignTexts()
{
    SettingsStoreScope settings(LoginUid());
    if (!settings.open())
        return 0;
    for (UserList* list : {&m_lists.m_listContacts, &m_lists.m_listBlack, &m_lists.m_listStrangers}) {
        for (const auto& record : *list) {
            std::string text;
            if (GetSetting(LoginUid(), PerContactKey("sign_name_", record->uid), &text))
                SetRecordText(record->signName, text);
            // The string may still hold the sign name read above, so it must be cleared when there
            // is no content; otherwise the name would appear as the signature. A missing sign
            // name, by contrast, leaves the record's name unchanged.
            if (!GetSetting(LoginUid(), PerContactKey("sign_content_", record->uid), &text))
                text.clear();
            SetRecordText(record->signContent, text);
            UserChanged(*record);
        }
    }
    // The records are already changed by now; 0 here tells only that the settings store did not
    // close properly.
    return settings.Close() ? 1 : 0;
}

// Contacts are searched before the blacklist. Null means the uid is in neither, and its stranger
// entry is then kept. The returned record still belongs to its list, and it is returned even if
// the stored entry could not be removed.
UserRecord* CStoredLists::DropStrangerEntry(std::uint32_t uid)
{
    UserRecord* record = FindUserInList(&m_lists.m_listContacts, uid);
    if (record == nullptr)
        record = FindUserInList(&m_lists.m_listBlack, uid);
    if (record == nullptr)
        return nullptr;
    RemoveStoredEntry(kUnknownListName, uid);
    return record;
}

void CStoredLists::UserChanged(UserRecord& record)
{
    if (m_hooks.userChanged)
        m_hooks.userChanged(record);
}

void CStoredLists::RequestInfo(std::uint32_t uid, int kind)
{
    if (m_hooks.requestInfo)
        m_hooks.requestInfo(uid, kind);
}
