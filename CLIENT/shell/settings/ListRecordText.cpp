#include "ListRecordText.h"

#include "CommandMessage.h"

#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t kStrangersKept = kMaxStoredStrangers - 1;

std::string Decimal(long long value)
{
    return std::to_string(value);
}

void AddText(char* text, std::size_t size, const char* key, std::string_view value)
{
    // A field that does not fit is left out; the text stays a whole message without it.
    CommandMessageAddField(text, size, key, std::string(value).c_str());
}

void AddNumber(char* text, std::size_t size, const char* key, long long value)
{
    AddText(text, size, key, Decimal(value));
}

void SetText(char* text, std::size_t size, const char* key, std::string_view value)
{
    // Only replaces: a key the text lacks stays absent.
    CommandMessageSetField(text, size, key, std::string(value).c_str());
}

void SetNumber(char* text, std::size_t size, const char* key, long long value)
{
    SetText(text, size, key, Decimal(value));
}

// A record's profile fields from nick to intro, in the order both the list text and its rewrite carry
// them; putText and putNumber either append or replace.
using PutTextField = void (*)(char*, std::size_t, const char*, std::string_view);
using PutNumberField = void (*)(char*, std::size_t, const char*, long long);

void PutProfileFields(const UserRecord& r, char* text, std::size_t size, PutTextField putText, PutNumberField putNumber)
{
    putText(text, size, "nick", RecordText(r.nick));
    putText(text, size, "name", RecordText(r.name));
    putNumber(text, size, "portrait", r.portrait);
    putNumber(text, size, "gender", r.gender);
    putText(text, size, "birth", RecordText(r.birth));
    putNumber(text, size, "country", r.country);
    putNumber(text, size, "province", r.province);
    putText(text, size, "city", RecordText(r.city));
    putNumber(text, size, "constell", r.constell);
    putNumber(text, size, "marry", r.marry);
    putNumber(text, size, "profes", r.profes);
    putText(text, size, "address", RecordText(r.address));
    putText(text, size, "homepage", RecordText(r.homepage));
    putText(text, size, "email", RecordText(r.email));
    putText(text, size, "mobile", RecordText(r.mobile));
    putText(text, size, "phone", RecordText(r.phone));
    putText(text, size, "intro", RecordText(r.intro));
}

// A read field value; present is false when the key is missing or its value is unreadable.
struct FieldValue {
    bool present = false;
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
};

FieldValue GetValue(const char* text, const char* key)
{
    FieldValue field;
    field.present = CommandMessageGetField(text, key, field.value, sizeof field.value) == 1;
    return field;
}

// Decimal value as atol reads it, kept inside the range of long long so that no text overflows.
long long ParseDecimal(const char* value)
{
    return std::strtoll(value, nullptr, 10);
}

int ParseInt(const char* value)
{
    const long long n = ParseDecimal(value);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

std::uint32_t ParseUid(const char* value)
{
    return static_cast<std::uint32_t>(ParseDecimal(value));
}

template <std::size_t N>
void ReadText(const char* text, const char* key, char (&field)[N])
{
    const FieldValue v = GetValue(text, key);
    if (v.present)
        SetRecordText(field, v.value);
}

template <typename T>
void ReadNumber(const char* text, const char* key, T& field)
{
    const FieldValue v = GetValue(text, key);
    if (v.present)
        field = static_cast<T>(ParseInt(v.value));
}

// "username", else "name".
void ReadName(const char* text, UserRecord* record)
{
    const FieldValue username = GetValue(text, "username");
    if (username.present) {
        SetRecordText(record->name, username.value);
        return;
    }
    ReadText(text, "name", record->name);
}

// "nick", else the uid in decimal; true when the text had a nick.
bool ReadNick(const char* text, UserRecord* record)
{
    const FieldValue nick = GetValue(text, "nick");
    if (nick.present)
        SetRecordText(record->nick, nick.value);
    else
        SetRecordText(record->nick, Decimal(record->uid));
    return nick.present;
}

// The keys every stored-text reader takes after the nick, in their reading order.
void ReadProfileFields(const char* text, UserRecord* record)
{
    ReadName(text, record);
    ReadText(text, "email", record->email);
    ReadText(text, "intro", record->intro);
    ReadNumber(text, "portrait", record->portrait);
    ReadNumber(text, "netsec", record->netsec);
    ReadNumber(text, "infosec", record->infosec);
    ReadNumber(text, "gender", record->gender);
    ReadText(text, "birth", record->birth);
    ReadNumber(text, "province", record->province);
    ReadText(text, "city", record->city);
    ReadText(text, "phone", record->phone);
    ReadText(text, "mobile", record->mobile);
    ReadText(text, "address", record->address);
    ReadText(text, "homepage", record->homepage);
    ReadText(text, "group", record->group);
    ReadNumber(text, "blood", record->blood);
    ReadNumber(text, "profes", record->profes);
    ReadNumber(text, "constell", record->constell);
    ReadNumber(text, "marry", record->marry);
    ReadText(text, "UClass", record->company);
}

bool HasField(const char* text, const char* key)
{
    return GetValue(text, key).present;
}

// The text's "tid" and "uid" are present and its uid is the record's.
bool IsTextOfRecord(const UserRecord* record, const char* text)
{
    if (record == nullptr || text == nullptr || !HasField(text, "tid"))
        return false;
    const FieldValue uid = GetValue(text, "uid");
    return uid.present && ParseUid(uid.value) == record->uid;
}

} // namespace

const char* ListNameOfKind(int kind)
{
    switch (kind) {
    case 0:
        return kContactListName;
    case 1:
        return kBlackListName;
    default:
        return kUnknownListName;
    }
}

int BuildUserText(const UserRecord* r, char* text, std::size_t size)
{
    if (r == nullptr || CommandMessageBegin(text, size, "LST") != 1)
        return 0;
    AddText(text, size, "tid", "mem_add");
    AddNumber(text, size, "uid", r->uid);
    AddText(text, size, "total", "1");
    AddText(text, size, "group", RecordText(r->group));
    PutProfileFields(*r, text, size, AddText, AddNumber);
    AddNumber(text, size, "blood", r->blood);
    AddNumber(text, size, "netsec", r->netsec);
    AddNumber(text, size, "infosec", r->infosec);
    AddText(text, size, "UClass", RecordText(r->company));
    return 1;
}

int BuildGroupText(const UserRecord* r, char* text, std::size_t size)
{
    if (r == nullptr || CommandMessageBegin(text, size, "GRP") != 1)
        return 0;
    AddText(text, size, "tid", "grp_add");
    AddNumber(text, size, "uid", r->uid);
    AddText(text, size, "total", "1");
    AddText(text, size, "group", RecordText(r->nick));
    return 1;
}

int BuildStoredRecordText(const UserRecord* record, char* text, std::size_t size)
{
    if (record == nullptr)
        return 0;
    return record->IsGroupEntry() ? BuildGroupText(record, text, size) : BuildUserText(record, text, size);
}

int BuildStrangerText(std::uint32_t uid, char* text, std::size_t size)
{
    if (CommandMessageBegin(text, size, "LST") != 1)
        return 0;
    const std::string uidText = Decimal(uid);
    AddText(text, size, "tid", "lst_unknown");
    AddText(text, size, "uid", uidText);
    AddText(text, size, "total", "1");
    AddText(text, size, "number", "1");
    AddText(text, size, "group", "");
    AddText(text, size, "nick", uidText);
    AddText(text, size, "name", uidText);
    for (const char* key : {"portrait", "gender", "province"})
        AddText(text, size, key, "0");
    AddText(text, size, "city", "");
    for (const char* key : {"constell", "marry", "country", "profes"})
        AddText(text, size, key, "0");
    for (const char* key : {"address", "homepage", "email"})
        AddText(text, size, key, " ");
    AddText(text, size, "mobile", "");
    AddText(text, size, "phone", "");
    AddText(text, size, "intro", " ");
    for (const char* key : {"blood", "netsec", "infosec"})
        AddText(text, size, key, "0");
    return 1;
}

int WriteUserFields(const UserRecord* r, char* text, std::size_t size, int withGroup)
{
    if (r == nullptr || text == nullptr)
        return 0;
    PutProfileFields(*r, text, size, SetText, SetNumber);
    if (r->IsGroupEntry())
        SetText(text, size, "group", RecordText(r->nick));
    else if (withGroup != 0)
        SetText(text, size, "group", RecordText(r->group));
    SetNumber(text, size, "blood", r->blood);
    SetNumber(text, size, "netsec", r->netsec);
    SetNumber(text, size, "infosec", r->infosec);
    if (HasField(text, "UClass"))
        SetText(text, size, "UClass", RecordText(r->company));
    else
        AddText(text, size, "UClass", RecordText(r->company));
    return 1;
}

int ReadContactFields(UserRecord* record, const char* text, std::uint32_t loginUid)
{
    if (!IsTextOfRecord(record, text) || record->uid == loginUid)
        return 0;
    ReadNick(text, record);
    ReadProfileFields(text, record);
    return 1;
}

int ReadBlackFields(UserRecord* record, const char* text)
{
    if (!IsTextOfRecord(record, text))
        return 0;
    if (ReadNick(text, record) && record->signName[0] == '\0')
        SetRecordText(record->signName, RecordText(record->nick));
    ReadProfileFields(text, record);
    return 1;
}

std::unique_ptr<UserRecord> ReadStrangerRecord(const char* text)
{
    if (text == nullptr || !HasField(text, "tid"))
        return nullptr;
    const FieldValue total = GetValue(text, "total");
    const FieldValue uid = GetValue(text, "uid");
    if (!total.present || ParseInt(total.value) == 0 || !uid.present)
        return nullptr;
    auto record = std::make_unique<UserRecord>();
    record->uid = ParseUid(uid.value);
    ReadText(text, "status", record->status);
    ReadNick(text, record.get());
    ReadProfileFields(text, record.get());
    return record;
}

std::vector<std::uint32_t> TrimStrangers(UserList* strangers)
{
    std::vector<std::uint32_t> dropped;
    if (strangers == nullptr || strangers->size() <= kMaxStoredStrangers)
        return dropped;
    while (strangers->size() > kStrangersKept) {
        dropped.push_back(strangers->front()->uid);
        strangers->erase(strangers->begin());
    }
    return dropped;
}

std::string ReadLoginUserName(const char* text)
{
    if (text == nullptr)
        return {};
    const FieldValue username = GetValue(text, "username");
    return username.present ? std::string(username.value) : std::string();
}
