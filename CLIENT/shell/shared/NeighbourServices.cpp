/*
 * Supplies do-nothing implementations of the peer, group and updater interfaces, so that callers
 * can hold a reference and call it without testing for null. Each accessor hands out one object
 * shared by the whole process. The return values are the ones the interfaces define for an absent
 * service. The serial counter and the base library's start-up are real code beside them.
 */
#include "NeighbourServices.h"

#include "m2_sock.h"

namespace {

class CAbsentPeerServices final : public IPeerServices {
public:
    void InitMediaHub(HWND) override {}
    void SetEchoCancel(bool) override {}
    void DeleteMediaHub() override {}
    void Start(std::uint32_t, HWND) override {}
    void Stop() override {}
    void FexInit(std::uint32_t) override {}
    void FexShutdown() override {}
    void StartChannel(std::uint32_t, HWND) override {}
    void StopChannel() override {}
    void SetUdpServerAddress(const char*, std::uint16_t) override {}
    void SetRelayServer(const char*, int) override {}
    void ClearPeerLink(std::uint32_t) override {}
    void StopReachabilityCheck(std::uint32_t) override {}
    void RemoveUserLink(std::uint32_t) override {}
    void CloseAllPeerLinks() override {}
    void CloseIdlePeerLinks() override {}
    // False tells the caller that no reachability checker exists.
    bool OnNewPtp(const PeerStatusRecord&) override { return false; }
};

class CAbsentGroupLibrary final : public IGroupLibrary {
public:
    bool Exists() const override { return false; }
    void Start(const GroupLibraryStart&) override {}
    void Stop() override {}
    void SetPictureServer(const char*, int) override {}
    bool FindCluster(std::uint32_t, std::uint32_t) const override { return false; }
    // Unlike the reply handlers below, which return 0, this one returns 1 when there is no library
    // object.
    int OnClusterPacket(const ClusterPacketBlock&) override { return 1; }
    int OnRequestAck(const ServerReplyRecord&) override { return 0; }
    int OnRequestNak(const ServerReplyRecord&) override { return 0; }
    int OnMemberDetails(const UserInfoRecord&) override { return 0; }
};

class CAbsentUpdater final : public IUpdaterEntry {
public:
    void CreateNewUserForm(HWND) override {}
    void CreateDataModule() override {}
    // Returns 0 and leaves both buffers untouched, so callers must not read them.
    int ShowNewUserForm(char*, char*, int) override { return 0; }
    std::string QueryServer(const std::string&) override { return {}; }
};

} // namespace

std::uint32_t IPeerServices::NextSerial()
{
    // Until the peer services keep their own counter, one for the process stands in; the user-interface
    // thread is the only caller.
    static std::uint32_t serial = 0;
    // The first call gives 1. After 900000000 comes 1 again, so 0 is never handed out.
    serial = serial >= 900000000 ? 1 : serial + 1;
    return serial;
}

IPeerServices& AbsentPeerServices()
{
    // Built on the first call and kept until the process ends; callers get a reference and must
    // not delete it.
    static CAbsentPeerServices services;
    return services;
}

IGroupLibrary& AbsentGroupLibrary()
{
    static CAbsentGroupLibrary library;
    return library;
}

IUpdaterEntry& AbsentUpdater()
{
    static CAbsentUpdater updater;
    return updater;
}

void StartBaseLibrary()
{
    m2_sock_startup();
}
