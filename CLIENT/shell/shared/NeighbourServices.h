#pragma once

#include "WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>

struct ClusterPacketBlock;
struct ServerReplyRecord;
struct UserInfoRecord;
struct PeerStatusRecord;
struct NtFileRecord;
struct DirectTransferRecord;
struct UserRecord;
struct VorgrpEntries;
class ClusterManager;
class CMediaHubLink;
struct MediaRouteSnapshot;

// What the main window uses of the peer transport and media (subsystem 9) and of the group chat
// library (subsystem 11). The main window holds one of each; until those subsystems plug in their own,
// the stand-ins below keep the calls harmless.

class IPeerServices {
public:
    virtual ~IPeerServices() = default;

    // The media hub and screen-share channel the main window owns from its creation.
    virtual void InitMediaHub(HWND owner) = 0;
    virtual void SetEchoCancel(bool on) = 0;
    virtual void DeleteMediaHub() = 0;
    // The media hub with its paths to peers; null when these services have none.
    virtual CMediaHubLink* Media() { return nullptr; }
    // The peer services of the signed-in user (picture queue, transfers, ping, media relay).
    virtual void Start(std::uint32_t loginUid, HWND owner) = 0;
    virtual void Stop() = 0;
    // The file-exchange table.
    virtual void FexInit(std::uint32_t loginUid) = 0;
    virtual void FexShutdown() = 0;
    // The peer UDP channel.
    virtual void StartChannel(std::uint32_t loginUid, HWND owner) = 0;
    virtual void StopChannel() = 0;
    virtual void SetUdpServerAddress(const char* address, std::uint16_t port) = 0;
    // The relay server of transfers and media.
    virtual void SetRelayServer(const char* address, int port) = 0;
    // A peer went hidden or offline: the transfer engine forgets its direct link.
    virtual void ClearPeerLink(std::uint32_t uid) = 0;
    // A peer signed out: its reachability check ends.
    virtual void StopReachabilityCheck(std::uint32_t uid) = 0;
    // Drops the peer's entry among the users whose direct link is remembered.
    virtual void RemoveUserLink(std::uint32_t uid) = 0;
    // Closes every direct peer link of the main window and stops every reachability check.
    virtual void CloseAllPeerLinks() = 0;
    // The once-a-second housekeeping of the peer links.
    virtual void CloseIdlePeerLinks() = 0;
    // A peer's new direct address; false when no reachability checker exists.
    virtual bool OnNewPtp(const PeerStatusRecord& record) = 0;
    // The next serial of a transfer or received text: 1 up to 900000000, then 1 again.
    virtual std::uint32_t NextSerial();
    // The file transfers: a relayed "NTFile" message, a relayed "dtrans" of kind "utf", and the direct
    // link's state (1 up, 2 failed, 5 closed); the link's transfer datagrams reach them straight from
    // the link. 1 when taken.
    virtual int OnNtFile(const NtFileRecord&) { return 0; }
    virtual int OnDirectTransfer(const DirectTransferRecord&) { return 0; }
    // A "FEX" datagram of the channel from address (network byte order) and port: 1 when a task took it.
    virtual int OnFileExchange(const char*, int, std::uint32_t, int) { return 0; }
    // A file exchange packet the server relayed from src (the sender it vouched for): 1 when a task took it.
    virtual int OnRelayedFileExchange(std::uint32_t, const char*, int) { return 0; }
    // The server's answer to a relayed file exchange packet for the peer: 1 passed on, 0 refused.
    virtual void OnFileExchangeAnswer(std::uint32_t, int) {}
    virtual void OnPeerLinkChanged(std::uint32_t, int) {}
    // A peer answered over UDP from the address (network byte order) and port: the direct path works.
    virtual void OnPeerConfirmed(std::uint32_t, std::uint32_t, int) {}
    // The link to a conference server's short id at the address (network byte order): its id, or 0; and
    // its closing (the close event follows).
    virtual std::uint32_t OpenConferenceLink(std::uint32_t, int, int) { return 0; }
    virtual void CloseConferenceLink(std::uint32_t) {}
    // Closes the TCP relay session of a one-to-one talk with the peer, when one is open.
    virtual void CloseMediaRelay(std::uint32_t) {}
    // Opens or advances the direct link to a peer at its announced address.
    virtual void RequestPeerLink(std::uint32_t) {}
    // The direct link to the peer at the address (network byte order) and port, opened when there is none:
    // its id, or 0 when the address is not one the server announced for the peer or no link could be made.
    virtual std::uint32_t EnsurePeerLink(std::uint32_t, std::uint32_t, int) { return 0; }
    // The TCP relay session of a one-to-one talk: opened (open true) or only joined by its callbacks; the
    // media go to the hub, and onClosed gets the peer's uid on the session's thread when the session ends.
    // 0 without a relay service.
    virtual int UseMediaRelay(std::uint32_t, bool, std::function<void(std::uint32_t)>) { return 0; }
    // Fills in the direct links of the snapshot's users and the state of its conference link.
    virtual void FillMediaLinks(MediaRouteSnapshot&) {}
};

// What the group library is started with after the login.
struct GroupLibraryStart {
    std::uint32_t loginUid = 0;
    // The host's record of the signed-in user; it outlives the library object.
    UserRecord* ownRecord = nullptr;
    // 1 when the server's list time differs from the stored one.
    std::uint32_t listChanged = 0;
    // 0: Enter sends a group chat message, 1: Ctrl+Enter.
    std::uint32_t sendKeyMode = 1;
    // The window that receives the library's WM_CLUSTER_EVENT notifications.
    HWND hostWindow = 0;
    const char* pictureServer = "";
    int pictureServerPort = 0;
};

class IGroupLibrary {
public:
    virtual ~IGroupLibrary() = default;

    // Whether the library object exists (it is made at the login and freed at shutdown).
    virtual bool Exists() const = 0;
    // Makes and starts the library object; nothing when it exists already.
    virtual void Start(const GroupLibraryStart& start) = 0;
    virtual void Stop() = 0;
    virtual void SetPictureServer(const char* address, int port) = 0;
    virtual bool FindCluster(std::uint32_t majorId, std::uint32_t minorId) const = 0;
    // A group packet of the server (record and raw text) for the library object; 1 without one.
    virtual int OnClusterPacket(const ClusterPacketBlock& block) = 0;
    // The server's answers to the library's requests (tids "CLT..."); 0 without the library object.
    virtual int OnRequestAck(const ServerReplyRecord& reply) = 0;
    virtual int OnRequestNak(const ServerReplyRecord& reply) = 0;
    virtual int OnMemberDetails(const UserInfoRecord& details) = 0;
    // The library object and its bound exports, for the group panels; null without them.
    virtual ClusterManager* Manager() const { return nullptr; }
    virtual const VorgrpEntries* Entries() const { return nullptr; }
};

// The updater library's entries that the main window and the login panel call.
class IUpdaterEntry {
public:
    virtual ~IUpdaterEntry() = default;

    // The main window that the library's form and its restart message go to.
    virtual void CreateNewUserForm(HWND mainWindow) = 0;
    virtual void CreateDataModule() = 0;
    // Shows the new-account form; 1 with the account number and password filled in (each at most
    // size - 1 bytes), else 0.
    virtual int ShowNewUserForm(char* number, char* password, int size) = 0;
    // The updater servers' answer to a shop query for a user's number; empty when none came.
    virtual std::string QueryServer(const std::string& text) = 0;
};

// Stand-ins with no peer services, no group library and no updater library: every call does nothing.
IPeerServices& AbsentPeerServices();
IGroupLibrary& AbsentGroupLibrary();
IUpdaterEntry& AbsentUpdater();

// The base library's start-up for the program's own module, run once when the main window opens.
void StartBaseLibrary();
