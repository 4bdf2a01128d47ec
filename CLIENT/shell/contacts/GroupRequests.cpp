/*
 * Implements IGroupRequests by passing each call and its result straight through to the free
 * function of the same name.
 */
#include "GroupRequests.h"

#include "ContactRequests.h"

namespace {

class CProtocolGroupRequests final : public IGroupRequests {
public:
    // Without the leading :: each method would call itself.
    int SendGroupAdd(const char* name) override { return ::SendGroupAdd(name); }
    int SendGroupDelete(const char* name) override { return ::SendGroupDelete(name); }
    int SendGroupRename(const char* oldName, const char* newName) override { return ::SendGroupRename(oldName, newName); }
    int SendGroupMove(const char* name, std::uint32_t uid) override { return ::SendGroupMove(name, uid); }
};

} // namespace

IGroupRequests& ProtocolGroupRequests()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static CProtocolGroupRequests requests;
    return requests;
}
