/*
 * The group library's export table is checked, and the built shared library is then driven through
 * it the way a host program would. LoadedLibrary opens the file and binds each export by name,
 * noting those it cannot find. The second test builds a manager in its own memory, initialises it
 * on a recording host window, and destroys it again through the exports. What the host heard and
 * whether the store's tables are open show that both sides share one store.
 */
#include "GroupTestSupport.h"

#include "ClusterImageList.h"
#include "VorgrpApi.h"

#include <dlfcn.h>

#include <new>

using namespace grouptest;

namespace {

// The shared library as the program loads it, with its exports bound by name in ordinal order.
class LoadedLibrary {
public:
    // RTLD_NOW makes an unresolved symbol fail the load here and not at a later call; RTLD_LOCAL
    // keeps the library's symbols out of the global lookup.
    LoadedLibrary() : m_handle(dlopen((std::string(VOR_BIN_DIR) + "/" + kGroupLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL))
    {
// Each list entry becomes the address of its field in entries, so one loop can fill function
// pointers of different types.
#define VORGRP_ENTRY_SLOT(ordinal, name, result, parameters) reinterpret_cast<void**>(&entries.name),
        void** const entrySlots[kVorgrpExportCount] = {VORGRP_EXPORT_LIST(VORGRP_ENTRY_SLOT)};
#undef VORGRP_ENTRY_SLOT
        // After a failed load the loop does not run and missing stays empty, so loaded() must be
        // checked first.
        for (int i = 0; m_handle && i < kVorgrpExportCount; ++i) {
            *entrySlots[i] = dlsym(m_handle, kVorgrpExports[i].name);
            if (!*entrySlots[i])
                missing.push_back(kVorgrpExports[i].name);
        }
    }
    ~LoadedLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    // A copy would close the same handle twice.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }

    VorgrpEntries entries;
    std::vector<std::string> missing;

private:
    void* m_handle;
};

} // namespace

TEST(VorgrpExports, OrdinalsRunUpFromOneToFiftySixWithTheSpecifiedGaps)
{
    std::vector<int> ordinals;
    for (const VorgrpExport& entry : kVorgrpExports)
        ordinals.push_back(entry.ordinal);
    // 8 to 56 without 24 gives 48 ordinals, and with 1, 3 and 6 the table has 51.
    std::vector<int> expected = {1, 3, 6};
    for (int ordinal = 8; ordinal <= 56; ++ordinal) {
        if (ordinal != 24)
            expected.push_back(ordinal);
    }
    EXPECT_EQ(ordinals, expected);
}

TEST(VorgrpExports, TheSharedLibraryHasEveryExportAndDrivesTheManagerAcrossItsBoundary)
{
    StoreHome store;
    HostWindow host;
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded()) << dlerror();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(library.missing.empty()) << library.missing.front();
    const VorgrpEntries& lib = library.entries;

    // The caller owns the memory: Construct and Destruct only begin and end the object in it, and
    // its size comes from the header this test was built with.
    void* storage = ::operator new(sizeof(ClusterManager));
    ClusterManager* manager = lib.ClusterManager_Construct(static_cast<ClusterManager*>(storage));
    ASSERT_EQ(manager, storage);
    EXPECT_EQ(manager->m_pImageList->Count(), 74) << "the library carries its pictures";
    manager->m_sendKeyMode = 0;
    UserRecord own;
    own.uid = 10001;
    lib.ClusterManager_Initialize(manager, 10001, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
    lib.ClusterManager_SetPictureServer(manager, "127.0.0.1", 9000);
    EXPECT_EQ(lib.ClusterManager_RequestClusterList(manager), 1);
    // The store the library opened is the program's.
    EXPECT_TRUE(VormmngFlushGroupInfo(10001));
    EXPECT_EQ(lib.ClusterManager_FindCluster(manager, 7, 5), nullptr);
    // 7 is what HostWindow returns for a cluster event, so the host's answer comes back across the
    // boundary.
    EXPECT_EQ(lib.ClusterManager_NotifyHost(manager, CLUSTER_EVT_TOOLBAR, nullptr), 7);
    EXPECT_STREQ(manager->m_pictureServer, "127.0.0.1");
    lib.SetChatWebPage(1, "http://127.0.0.1/page");
    lib.ClusterManager_Destruct(manager);
    ::operator delete(storage);

    ASSERT_EQ(host.Sent().size(), 1u);
    EXPECT_EQ(host.Sent()[0], "CLT -tid 'CLT_1' -cmd 'qry' -cond 'list'\n");
    EXPECT_FALSE(VormmngFlushGroupInfo(10001)) << "the destructor closed the tables";
}
