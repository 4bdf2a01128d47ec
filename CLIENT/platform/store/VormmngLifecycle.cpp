/*
 * Passes the start, root folder, shutdown and finish calls to the shared store registry under its
 * lock, and closes a user's four group tables in one call.
 */
#include "Vormmng.h"

#include "StoreRegistry.h"

void VormmngStartup()
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    registry.Start();
}

void VormmngSetRootFolder(const char* folder)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    registry.SetRoot(folder ? folder : "");
}

void VormmngShutdown()
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    registry.CloseAll();
}

void VormmngFinish()
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    registry.Finish();
}

bool VormmngCloseFourthStore(std::uint32_t uid, int flag)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    bool closed = false;
    for (StoreKind kind : {StoreKind::GroupSettings, StoreKind::GroupMembers, StoreKind::GroupInfo,
                           StoreKind::GroupMessages}) {
        // Close is called once per hold until Held answers false. It must stay left of ||: with
        // closed first, the second round would skip Close and the loop would not end.
        while (registry.Held(uid, kind))
            closed = registry.Close(uid, kind, flag != 0) || closed;
    }
    return closed;
}
