#pragma once

#include "GbkText.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Records of users and contact groups. Text fields hold zero-terminated GBK bytes; a field's
// width counts its terminator. The group chat library shares these layouts, so they carry no
// GUI types.

// Uids below this value are contact groups, not users.
inline constexpr std::uint32_t kFirstUserUid = 1000;

// Presence classes of a record; a record is online below kPresenceHidden.
enum PresenceClass : std::uint32_t {
    kPresenceAvailable = 0,
    kPresenceOccupied = 1,
    kPresenceHidden = 2,
    kPresenceLoggedOut = 3,
};

// The remark a user keeps about a contact on the server.
struct ContactRemarkRecord {
    std::uint32_t uid = 0;
    char nick[33] = {};
    char name[33] = {};
    char phone[21] = {};
    char mobile[21] = {};
    char addr[65] = {};
    char zip[17] = {};
    char email[65] = {};
    char other[257] = {};
};

// The remark a record owns. A copy of a record gets its own copy of the remark, so records can be
// copied whole and each frees only what it owns.
class OwnedRemark {
public:
    OwnedRemark() = default;
    OwnedRemark(const OwnedRemark& other)
        : m_remark(Clone(other))
    {
    }
    OwnedRemark& operator=(const OwnedRemark& other)
    {
        if (this != &other)
            m_remark = Clone(other);
        return *this;
    }
    OwnedRemark(OwnedRemark&&) noexcept = default;
    OwnedRemark& operator=(OwnedRemark&&) noexcept = default;
    OwnedRemark& operator=(std::unique_ptr<ContactRemarkRecord> remark)
    {
        m_remark = std::move(remark);
        return *this;
    }

    ContactRemarkRecord* get() const { return m_remark.get(); }
    ContactRemarkRecord* operator->() const { return m_remark.get(); }
    ContactRemarkRecord& operator*() const { return *m_remark; }
    void reset() { m_remark.reset(); }
    friend bool operator==(const OwnedRemark& remark, std::nullptr_t) { return remark.m_remark == nullptr; }

private:
    static std::unique_ptr<ContactRemarkRecord> Clone(const OwnedRemark& other)
    {
        return other.m_remark ? std::make_unique<ContactRemarkRecord>(*other.m_remark) : nullptr;
    }

    std::unique_ptr<ContactRemarkRecord> m_remark;
};

// The record's fields from extraText through maxGSM, as the user-information viewer takes them.
struct UserInfoProfile {
    char extraText[65] = {};
    std::int8_t gender = 0;
    char birth[9] = {};
    char nick[65] = {};
    std::uint16_t portrait = 0;
    std::uint16_t country = 0;
    std::uint16_t province = 0;
    char city[21] = {};
    char group[51] = {};
    char status[11] = {};
    char name[33] = {};
    char phone[21] = {};
    char mobile[21] = {};
    char email[65] = {};
    char address[65] = {};
    char homepage[65] = {};
    char intro[301] = {};
    std::uint16_t profes = 0;
    std::uint16_t constell = 0;
    std::int8_t marry = 0;
    std::int8_t blood = 0;
    std::int8_t netsec = 0;
    std::int8_t infosec = 0;
    char clientVersion[24] = {};
    std::uint32_t udpDirect = 0;
    std::uint32_t udpIp = 0;
    std::uint32_t udpPort = 0;
    char company[104] = {};
    std::uint32_t utype = 0;
    char signName[65] = {};
    char signContent[101] = {};
    char loginTime[26] = {};
    std::uint32_t isGSF = 0;
    std::int32_t maxGSF = 0;
    std::uint32_t isGSM = 0;
    std::int32_t maxGSM = 0;
};

// One user, or one contact group when uid is below kFirstUserUid (uid is then the group id and
// nick the group's name). Default member values are the values every creator must write.
struct UserRecord : UserInfoProfile {
    // Users are of the ordinary type unless the server says otherwise.
    UserRecord() { utype = 1; }

    std::uint8_t recordFlag = 1;
    std::uint32_t uid = kFirstUserUid;
    OwnedRemark remark;
    std::uint32_t presenceClass = kPresenceLoggedOut;
    char uip[24] = {};
    // The record's item in the contact tree; opaque here, owned by the tree.
    void* treeItem = nullptr;
    std::int32_t memberTotal = 0;
    std::int32_t memberOnline = 0;
    std::uint32_t acceptsTypingNotice = 0;

    bool IsGroupEntry() const { return uid < kFirstUserUid; }
    bool IsOnline() const { return presenceClass < kPresenceHidden; }
};

// What the user-information viewer of the personal settings library takes; the viewer copies it whole.
struct UserInfoBlock {
    std::uint32_t uid = 0;
    UserInfoProfile profile;
    std::uint32_t uid2 = 0;
    char nick[129] = {};
    char signName[65] = {};
    char signContent[257] = {};
    char pageAddress[257] = {};
};

// Copies uid and the eight texts; nothing when either pointer is null.
void CopyContactRemark(ContactRemarkRecord* dst, const ContactRemarkRecord* src);

// Copies the details a user-information answer brings (uid, presence keyword, nick, birth date, city,
// name, portrait, gender, country, province, blood type, constellation, marital status, profession,
// address, home page, e-mail, mobile, phone, introduction, company, login time); an empty sign name
// then takes the nick. Nothing when either pointer is null.
void CopyUserRecordDetails(UserRecord* dst, const UserRecord* src);

// Fills the viewer block from a record; nothing when either pointer is null. The extraText place
// stays empty: the login password is never handed to another library.
void BuildUserInfoBlock(UserInfoBlock* out, const UserRecord* record, std::string_view pageAddress);

// The one display name of a user: the contact's remark name, else the sign name, else the nick,
// else the uid in decimal; "" for a null record. Writes at most outSize bytes, terminated and cut
// GBK-safely; returns the bytes written without the terminator.
std::size_t GetUserDisplayName(const UserRecord* record, char* out, std::size_t outSize);
std::string GetUserDisplayName(const UserRecord* record);
// The same name without a copy: it points into the record, or into digits for a user known by uid alone.
using UidDigits = char[16];
std::string_view UserDisplayNameView(const UserRecord& record, UidDigits& digits);

// Copies text into a fixed-width field (width counts the terminator), cut so that no two-byte GBK
// character is split; returns the bytes kept.
template <std::size_t N>
std::size_t SetRecordText(char (&field)[N], std::string_view text)
{
    return GbkSafeCopy(field, N, text);
}

// The text of a fixed-width field, up to its terminator or its width.
template <std::size_t N>
std::string_view RecordText(const char (&field)[N])
{
    std::size_t len = 0;
    while (len < N && field[len] != '\0')
        ++len;
    return {field, len};
}
