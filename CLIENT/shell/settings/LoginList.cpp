/*
 * Reads and writes the sign-in list kept in the list store of uid 0. Both functions open that
 * store, work on the "login" list and close it before returning, so a caller needs no open store
 * of its own.
 */
#include "LoginList.h"

#include "ListRecordText.h"
#include "Vormmng.h"

namespace {

constexpr std::uint32_t kMachineUid = 0;
// Entries are whole protocol messages.
constexpr std::size_t kLoginEntrySize = 10236;

} // namespace

bool ReadLoginList(std::vector<LoginListEntry>* out)
{
    if (out == nullptr || !VormmngOpenLists(kMachineUid))
        return false;
    // One buffer serves every entry; the name is copied out of it before the next entry overwrites
    // it.
    std::vector<char> text(kLoginEntrySize);
    std::uint32_t id = 0;
    const bool any = VormmngListFirst(kMachineUid, kLoginListName, &id, text.data(), text.size());
    for (bool more = any; more; more = VormmngListNext(kMachineUid, kLoginListName, &id, text.data(), text.size()))
        out->push_back(LoginListEntry{id, ReadLoginUserName(text.data())});
    VormmngCloseLists(kMachineUid, 0);
    return any;
}

bool StoreLoginListEntry(std::uint32_t uid, const char* text)
{
    if (text == nullptr || !VormmngOpenLists(kMachineUid))
        return false;
    const bool stored = VormmngListPut(kMachineUid, kLoginListName, uid, text);
    VormmngCloseLists(kMachineUid, 0);
    return stored;
}
