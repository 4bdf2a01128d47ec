/*
 * Keeps one UserStore per uid that holds something, and remembers for each kind which uid is
 * current. Open and Close count holds through the UserStore and drop it once it is idle; Recompute
 * then repairs the current uid. These methods do not take the lock themselves, so the caller must
 * hold the one from Lock().
 */
#include "StoreRegistry.h"

#include <cstdio>

StoreRegistry& StoreRegistry::Instance()
{
    static StoreRegistry registry;
    return registry;
}

void StoreRegistry::Start()
{
    CloseAll();
    m_root.clear();
}

void StoreRegistry::SetRoot(std::string folder)
{
    // The root ends up with forward slashes and one at the end: "C:\data" becomes "C:/data/", and
    // uid 42 then lives in "C:/data/42/".
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    CloseAll();
    m_root = std::move(folder);
}

bool StoreRegistry::Open(std::uint32_t uid, StoreKind kind)
{
    if (m_root.empty()) {
        std::fprintf(stderr, "error: store: opened before a root folder was set\n");
        return false;
    }
    auto& slot = m_stores[uid];
    if (!slot)
        slot = std::make_unique<UserStore>(uid, m_root + std::to_string(uid) + "/");
    if (!slot->Acquire(kind)) {
        // A failed first open leaves a store without holds, which must not stay in the map.
        if (slot->Idle())
            m_stores.erase(uid);
        return false;
    }
    m_current[static_cast<int>(kind)] = uid;
    return true;
}

bool StoreRegistry::Close(std::uint32_t uid, StoreKind kind, bool save)
{
    auto found = m_stores.find(uid);
    if (found == m_stores.end())
        return false;
    const bool ok = found->second->Release(kind, save);
    if (found->second->Idle())
        m_stores.erase(found);
    // The uid just closed may have been the current one, so this runs after its hold is gone.
    Recompute(kind);
    return ok;
}

bool StoreRegistry::Flush(std::uint32_t uid, StoreKind kind)
{
    UserStore* store = Held(uid, kind);
    return store && store->Db(kind).Checkpoint();
}

void StoreRegistry::CloseAll()
{
    for (auto& entry : m_stores)
        entry.second->ReleaseAll();
    m_stores.clear();
    m_current.clear();
}

void StoreRegistry::Finish()
{
    CloseAll();
    m_root.clear();
}

UserStore* StoreRegistry::Held(std::uint32_t uid, StoreKind kind)
{
    auto found = m_stores.find(uid);
    if (found == m_stores.end() || !found->second->Holds(kind))
        return nullptr;
    return found->second.get();
}

UserStore* StoreRegistry::Current(StoreKind kind)
{
    auto found = m_current.find(static_cast<int>(kind));
    // The remembered uid may have released the kind since, so Held checks it again.
    return found == m_current.end() ? nullptr : Held(found->second, kind);
}

void StoreRegistry::Recompute(StoreKind kind)
{
    // The current uid still holds the kind, as after closing one of its two opens.
    if (Current(kind))
        return;
    m_current.erase(static_cast<int>(kind));
    for (auto& entry : m_stores) {
        if (entry.second->Holds(kind))
            m_current[static_cast<int>(kind)] = entry.first;
    }
}
