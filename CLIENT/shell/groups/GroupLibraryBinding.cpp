/*
 * Loads the group library, fills a table of function pointers from its exports and manages the one
 * manager object those functions work on. Load has to succeed before Start can do anything, and
 * Stop has to run before the table is cleared, because destroying the manager goes through it. The
 * forwarding calls test only the manager: it is created solely from a fully bound library, so its
 * presence means that the table can be used.
 */
#include "GroupLibraryBinding.h"

#include "AppFolder.h"
#include "ClusterEvents.h"
#include "ClusterManager.h"
#include "ClusterPacket.h"

#include <QLoggingCategory>

#include <dlfcn.h>
#include <new>

Q_LOGGING_CATEGORY(lcGroupLibrary, "vorlan.groups.binding")

static_assert(alignof(ClusterManager) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

std::vector<std::string> DefaultGroupLibraryPaths()
{
    // Folder and file name are joined as they are, with no separator put between them.
    return {GetProgramFolder() + kGroupLibraryFile};
}

CGroupLibraryBinding::CGroupLibraryBinding(std::vector<std::string> paths,
                                           std::function<void(std::string_view)> observer)
    : m_paths(std::move(paths))
    , m_observer(std::move(observer))
{
}

CGroupLibraryBinding::~CGroupLibraryBinding()
{
    // Stop calls the library's destructor through the entry table, which Unload then clears; the
    // other order would leave Stop calling a null pointer.
    Stop();
    Unload();
}

void CGroupLibraryBinding::Step(std::string_view name) const
{
    if (m_observer)
        m_observer(name);
}

bool CGroupLibraryBinding::Load()
{
    Step("LoadGroupLibrary");
    for (const std::string& path : m_paths) {
        // Never unmapped: its windows leave font names and meta data in Qt's caches that outlive the handle.
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (m_library)
            break;
    }
    if (!m_library) {
        const char* why = dlerror();
        qCWarning(lcGroupLibrary) << "cannot load the group library:" << (why ? why : "not found");
        return false;
    }
#define VORGRP_ENTRY_SLOT(ordinal, name, result, parameters) reinterpret_cast<void**>(&m_entries.name),
    // Collects the address of each table member in export list order. Slot i is paired below with
    // the name at index i of kVorgrpExports, so both must keep the same order or functions end up
    // under the wrong names.
    void** const entrySlots[kVorgrpExportCount] = {VORGRP_EXPORT_LIST(VORGRP_ENTRY_SLOT)};
#undef VORGRP_ENTRY_SLOT
    for (int i = 0; i < kVorgrpExportCount; ++i) {
        const char* name = kVorgrpExports[i].name;
        Step(std::string("Resolve ") + name);
        *entrySlots[i] = dlsym(m_library, name);
        // A single missing export refuses the whole library; Unload also clears the pointers bound
        // so far, so no half-filled table remains.
        if (!*entrySlots[i]) {
            qCWarning(lcGroupLibrary) << "the group library lacks export" << kVorgrpExports[i].ordinal << name;
            Unload();
            return false;
        }
    }
    return true;
}

void CGroupLibraryBinding::Unload()
{
    if (m_library)
        dlclose(m_library);
    m_library = nullptr;
    m_entries = VorgrpEntries{};
}

void CGroupLibraryBinding::Start(const GroupLibraryStart& start)
{
    if (m_manager || !m_library)
        return;
    // Only raw memory is allocated here; the library constructs the object in it. Stop mirrors
    // this by destructing through the library first and freeing the memory afterwards.
    void* storage = ::operator new(sizeof(ClusterManager), std::nothrow);
    if (!storage) {
        qCWarning(lcGroupLibrary) << "no memory for the group library object";
        return;
    }
    Step("Group ClusterManager_Construct");
    m_manager = m_entries.ClusterManager_Construct(static_cast<ClusterManager*>(storage));
    Step("Group SendKeyMode");
    m_manager->m_sendKeyMode = start.sendKeyMode;
    Step("Group ClusterManager_Initialize");
    m_entries.ClusterManager_Initialize(m_manager, start.loginUid, start.ownRecord, WM_CLUSTER_EVENT,
                                        start.listChanged, start.hostWindow);
    Step("Group ClusterManager_SetPictureServer");
    // This works only because m_manager is already set; without it the call would do nothing.
    SetPictureServer(start.pictureServer, start.pictureServerPort);
    Step("Group ClusterManager_RequestClusterList");
    m_entries.ClusterManager_RequestClusterList(m_manager);
}

void CGroupLibraryBinding::Stop()
{
    if (!m_manager)
        return;
    Step("Group ClusterManager_Destruct");
    m_entries.ClusterManager_Destruct(m_manager);
    ::operator delete(static_cast<void*>(m_manager));
    // Clearing the pointer makes a second Stop harmless and turns the forwarding calls back to
    // their fixed answers.
    m_manager = nullptr;
}

void CGroupLibraryBinding::SetPictureServer(const char* address, int port)
{
    if (m_manager)
        m_entries.ClusterManager_SetPictureServer(m_manager, address ? address : "", static_cast<std::uint32_t>(port));
}

bool CGroupLibraryBinding::FindCluster(std::uint32_t majorId, std::uint32_t minorId) const
{
    return m_manager && m_entries.ClusterManager_FindCluster(m_manager, majorId, minorId) != nullptr;
}

int CGroupLibraryBinding::OnClusterPacket(const ClusterPacketBlock& block)
{
    // Without a manager a packet is answered with 1, unlike the replies and member details below,
    // which give 0.
    return m_manager ? m_entries.ClusterManager_OnClusterPacket(m_manager, &block.packet) : 1;
}

int CGroupLibraryBinding::OnRequestAck(const ServerReplyRecord& reply)
{
    return m_manager ? m_entries.ClusterManager_OnRequestAck(m_manager, &reply) : 0;
}

int CGroupLibraryBinding::OnRequestNak(const ServerReplyRecord& reply)
{
    return m_manager ? m_entries.ClusterManager_OnRequestNak(m_manager, &reply) : 0;
}

int CGroupLibraryBinding::OnMemberDetails(const UserInfoRecord& details)
{
    return m_manager ? m_entries.ClusterManager_OnMemberDetails(m_manager, &details) : 0;
}
