#pragma once

#include "NeighbourServices.h"
#include "VorgrpApi.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The group chat library as the main window uses it: loaded by file name, its exports bound by name in
// ordinal order, and its one manager object made at the login and freed at the end. Until the library
// is loaded and bound, every call does what the absent library's does.
class CGroupLibraryBinding final : public IGroupLibrary {
public:
    // paths: where the library is looked for, in order; observer sees each step by name as it begins.
    explicit CGroupLibraryBinding(std::vector<std::string> paths,
                                  std::function<void(std::string_view)> observer = {});
    ~CGroupLibraryBinding() override;
    CGroupLibraryBinding(const CGroupLibraryBinding&) = delete;
    CGroupLibraryBinding& operator=(const CGroupLibraryBinding&) = delete;

    // Loads and binds the library; false (and nothing kept) when it or one of its exports is missing.
    bool Load();
    bool Loaded() const { return m_library != nullptr; }

    bool Exists() const override { return m_manager != nullptr; }
    // In the calling order the library expects: construct, send-key mode, initialise, picture server,
    // the request for the user's groups.
    void Start(const GroupLibraryStart& start) override;
    void Stop() override;
    void SetPictureServer(const char* address, int port) override;
    bool FindCluster(std::uint32_t majorId, std::uint32_t minorId) const override;
    int OnClusterPacket(const ClusterPacketBlock& block) override;
    int OnRequestAck(const ServerReplyRecord& reply) override;
    int OnRequestNak(const ServerReplyRecord& reply) override;
    int OnMemberDetails(const UserInfoRecord& details) override;

    ClusterManager* Manager() const override { return m_manager; }
    const VorgrpEntries* Entries() const override { return m_manager ? &m_entries : nullptr; }

private:
    void Step(std::string_view name) const;
    void Unload();

    std::vector<std::string> m_paths;
    std::function<void(std::string_view)> m_observer;
    void* m_library = nullptr;
    VorgrpEntries m_entries;
    ClusterManager* m_manager = nullptr;
};

// Where the program looks for the library: its own folder only.
std::vector<std::string> DefaultGroupLibraryPaths();
