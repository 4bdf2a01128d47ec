#pragma once

#include "UserStore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The process-wide set of open user stores. Every store call takes the lock first, so the user-interface
// thread and the workers that read or write the store see it one call at a time.
class StoreRegistry {
public:
    static StoreRegistry& Instance();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    void Start();
    void SetRoot(std::string folder);
    bool Open(std::uint32_t uid, StoreKind kind);
    bool Close(std::uint32_t uid, StoreKind kind, bool save);
    bool Flush(std::uint32_t uid, StoreKind kind);
    // Releases every hold and closes every file.
    void CloseAll();
    void Finish();

    // The uid's store when it holds the kind, else null.
    UserStore* Held(std::uint32_t uid, StoreKind kind);
    // The store that opened the kind most recently and still holds it, else null.
    UserStore* Current(StoreKind kind);

private:
    StoreRegistry() = default;
    void Recompute(StoreKind kind);

    std::mutex m_mutex;
    std::string m_root;
    std::map<std::uint32_t, std::unique_ptr<UserStore>> m_stores;
    std::map<int, std::uint32_t> m_current;
};

// Runs work on the uid's store of the kind under the registry lock; false when the uid does not hold it.
template <class Work> bool WithHeldStore(std::uint32_t uid, StoreKind kind, Work&& work)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = registry.Held(uid, kind);
    return store && work(*store);
}
