/*
 * Reads and writes key/value settings in SQLite databases that a shared registry holds open per
 * uid. Every call takes the registry lock and keeps it until the work is done. Opening, closing
 * and the init check address exactly the uid given, while set, get and remove fall back on the
 * current settings store when that uid holds none. A store has to be open first, or set, get and
 * remove return false.
 */
#include "Vormmng.h"

#include "StoreRegistry.h"
#include "StoreText.h"

namespace {

// Call this with the registry locked. With only uid 1000 open, uid 2000 gets the store of 1000;
// once 2000 holds its own, that one wins. Null means there is no settings store to use.
UserStore* SettingsFor(StoreRegistry& registry, std::uint32_t uid)
{
    UserStore* store = registry.Held(uid, StoreKind::Settings);
    return store ? store : registry.Current(StoreKind::Settings);
}

// Runs work on the settings database the uid addresses, under the store's lock; false without one.
template <typename Work>
bool WithSettings(std::uint32_t uid, Work work)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    UserStore* store = SettingsFor(registry, uid);
    return store && work(store->Db(StoreKind::Settings));
}

} // namespace

bool VormmngOpenSettings(std::uint32_t uid)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Open(uid, StoreKind::Settings);
}

bool VormmngCloseSettings(std::uint32_t uid, int flag)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Close(uid, StoreKind::Settings, flag != 0);
}

// The tables are made when the file is opened, so a fresh store only has to be open to be set up.
bool VormmngInitSettings(std::uint32_t uid)
{
    StoreRegistry& registry = StoreRegistry::Instance();
    auto lock = registry.Lock();
    return registry.Held(uid, StoreKind::Settings) != nullptr;
}

bool VormmngSetValue(std::uint32_t uid, const char* key, const char* text)
{
    if (!key || !text)
        return false;
    return WithSettings(uid, [&](SqliteDb& db) {
        return db
            .Prepare("INSERT INTO settings(key, value) VALUES(?1, ?2)"
                     " ON CONFLICT(key) DO UPDATE SET value = excluded.value")
            .BindText(1, key)
            .BindBlob(2, text)
            .Run();
    });
}

bool VormmngGetValue(std::uint32_t uid, const char* key, char* out, std::size_t outSize)
{
    if (!key)
        return false;
    return WithSettings(uid, [&](SqliteDb& db) {
        SqlStatement query = db.Prepare("SELECT value FROM settings WHERE key = ?1");
        query.BindText(1, key);
        // Step is false when no row has the key, and out is then left as it was.
        return query.Step() && CopyStoredText(query.Blob(0), out, outSize);
    });
}

bool VormmngRemoveValue(std::uint32_t uid, const char* key)
{
    if (!key)
        return false;
    return WithSettings(uid, [&](SqliteDb& db) {
        // Removing a key that is not there still succeeds, because a DELETE that matches no row is
        // not an error.
        return db.Prepare("DELETE FROM settings WHERE key = ?1").BindText(1, key).Run();
    });
}
