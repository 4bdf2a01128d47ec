#pragma once

#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "ClusterRuntimeState.h"
#include "CriticalLock.h"
#include "IClusterService.h"
#include "IClusterWindows.h"
#include "OwnedList.h"
#include "WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CMessageWriter;
class ClusterHeldPacketTimer;
class ClusterImageList;
class ClusterRequestTimer;
class ClusterService;
class PictureTransferClient;
class IScreenCaptureTool;
class QObject;
class QWidget;
struct UserInfoRecord;

// Where a walk over one of the manager's lists stands. The manager keeps the place of each walk in the
// list itself, so callers pass null; the value is accepted for the exports' shape only.
using ListPosition = void*;

// Every request's tid begins so; the rest is the request's sequence number.
inline constexpr char kRequestTidPrefix[] = "CLT_";

// The group library's one object: the user's groups and members, the requests that wait for an answer,
// their timers, the server's answers and the group tables of the store. Its windows are a side of their
// own that it holds by an interface. The host allocates it, constructs and destroys it through the
// exports, and writes m_sendKeyMode and m_pScreenCapture directly. The host walks the groups with exports
// 16 and 19; library code that walks m_clusters itself holds m_lock.
class ClusterManager {
public:
    ClusterManager();
    ~ClusterManager();
    ClusterManager(const ClusterManager&) = delete;
    ClusterManager& operator=(const ClusterManager&) = delete;

    int Initialize(std::uint32_t ownUid, UserRecord* ownRecord, UINT hostMessage, std::uint32_t storeStale,
                   HWND hostWindow);
    void LoadImageList();
    void DoNothing(std::uint32_t) {}
    // 1, 2, ... 99,999,999, then 0 and on.
    std::uint32_t NextSequence();
    // Sends the host message synchronously to the host window; -1 without a host window. Never called
    // with m_lock held: from a worker the call waits for the host's thread, which may wait for the lock.
    LRESULT NotifyHost(std::uint32_t code, const void* data);
    void SetPictureServer(const char* address, std::uint32_t port);

    // Lookups. The unlocked ones serve the user-interface thread, where groups are added and removed.
    ClusterRecord* FindClusterUnlocked(std::uint32_t majorid, std::uint32_t minorid) const;
    ClusterRecord* FindClusterLocked(std::uint32_t majorid, std::uint32_t minorid);
    ClusterRecord* FindCluster(std::uint32_t majorid, std::uint32_t minorid) const;
    ClusterRecord* LookupCluster(std::uint32_t majorid, std::uint32_t minorid) const;
    UserRecord* GetOwner(std::uint32_t majorid, std::uint32_t minorid) const;
    UserRecord* FindMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) const;

    // Walks, each with the place kept in its list, read and moved under the lock.
    ClusterRecord* GetFirstCluster(ListPosition position);
    ClusterRecord* GetClusterAt(ListPosition position);
    UserRecord* GetFirstMember(std::uint32_t majorid, std::uint32_t minorid, ListPosition position);
    UserRecord* GetMemberAt(std::uint32_t majorid, std::uint32_t minorid, ListPosition position);
    ClusterMessageRecord* GetFirstPendingMessage(std::uint32_t majorid, std::uint32_t minorid, ListPosition position);
    ClusterMessageRecord* GetPendingMessageAt(std::uint32_t majorid, std::uint32_t minorid, ListPosition position);

    // The group list.
    void AddCluster(std::unique_ptr<ClusterRecord> record);
    int RemoveCluster(std::uint32_t majorid, std::uint32_t minorid);
    void FreeAllClusters();

    // Requests sent and not answered yet.
    void AddPendingRequest(std::unique_ptr<ClusterPacket> request);
    ClusterPacket* FindPendingRequest(const char* tid);
    int RemovePendingRequest(const char* tid);
    void FreePendingRequests();
    // Drops the requests whose time-out has passed; the request timer's procedure.
    void OnRequestTimer();

    // Requests of the exports, each handed to the host as one "CLT" text; 1 when handed over.
    int SendQueryList();
    int SendQueryGroup(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow, char* tidOut);
    int SendAccess(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow);
    int SendInvite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text, char* tidOut,
                   HWND askingWindow);
    int SendDestroy(std::uint32_t majorid, std::uint32_t minorid);
    int SendQuit(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
    int SendDelete(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
    int SendMemberQuery(std::uint32_t majorid, std::uint32_t minorid);
    int SendOnlineQuery(std::uint32_t majorid, std::uint32_t minorid);
    int SendCreate(const char* title, const char* note, const char* bulletin, std::int32_t max, std::int32_t security,
                   std::int32_t power, const char* passwd);
    int SendModify(std::uint32_t majorid, std::uint32_t minorid, const char* title, const char* note,
                   const char* bulletin, std::int32_t max, std::int32_t security, std::int32_t power,
                   const char* passwd);
    int SendKeywordQuery(const char* words, HWND askingWindow, char* tidOut);
    int SendGroupsOfUserQuery(std::uint32_t uid, HWND askingWindow, char* tidOut);
    // names and positions hold count entries (0..12); the picture server goes along with pictures when its
    // address has more than 3 characters. The message waits in the group's sent list for the server's answer.
    int SendGroupMessage(std::uint32_t majorid, std::uint32_t minorid, int html, const char* timenow,
                         const char* content, int count, const char* pictureServer, std::uint32_t pictureServerPort,
                         const char* const* names, const int* positions, const char* displayText);
    int SendApply(std::uint32_t majorid, std::uint32_t minorid, int html, const char* text);
    int SendAccept(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* result,
                   HWND askingWindow, char* tidOut);
    int SendJoin(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow);
    // The user-details request, an "INF" line with a "CLT_" tid.
    int SendInfoRequest(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, HWND askingWindow);
    int SendAppoint(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
    int SendDepose(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
    int SendViceManagerList(std::uint32_t majorid, std::uint32_t minorid);

    // Exported requests and member actions.
    int RequestAccess(std::uint32_t majorid, std::uint32_t minorid);
    int RequestMembers(std::uint32_t majorid, std::uint32_t minorid);
    int RefreshOnlineStates(std::uint32_t majorid, std::uint32_t minorid);
    int RequestClusterList();
    int QueryCluster(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t unused, HWND askingWindow);
    void RemoveMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent);
    void DestroyCluster(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent);
    void QuitCluster(std::uint32_t majorid, std::uint32_t minorid, QWidget* parent);
    int InviteUser(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text, int sendFlag);
    void UpdateMemberRecord(const UserRecord* user);
    void UpdateMemberSignature(std::uint32_t uid, const char* name, const char* text);
    int OpenUnlistedCluster(std::uint32_t, std::uint32_t, const char*) { return 0; }

    // Answers and packets of the server.
    int OnRequestAck(const ServerReplyRecord* reply);
    int OnRequestNak(const ServerReplyRecord* reply);
    int OnMemberDetails(const UserInfoRecord* details);
    int OnClusterPacket(const ClusterPacket* packet);

    // Handlers of the server's packets by command; the packet is a ClusterPacketBlock's record.
    int OnCreatePacket(const ClusterPacket& packet);
    int OnQueryPacket(const ClusterPacket& packet);
    int OnPushedDetails(const ClusterPacket& packet);
    int OnAccessPacket(const ClusterPacket& packet);
    int OnMemberPacket(const ClusterPacket& packet);
    int OnOnlinePacket(const ClusterPacket& packet);
    int OnBroadcastPacket(const ClusterPacket& packet);
    int OnMessagePacket(const ClusterPacket& packet);
    int OnInvitePacket(const ClusterPacket& packet);
    int OnApplyPacket(const ClusterPacket& packet);
    int OnAcceptPacket(const ClusterPacket& packet);
    int OnViceManagerPacket(const ClusterPacket& packet);

    // Until every group's members are loaded, broadcasts, applications, answers, invitations and messages
    // wait; 1 when the packet was kept (the handler then stops).
    int HoldPacketUntilReady(const ClusterPacket& packet);
    // While the member list of a group made or joined later is on its way, a packet naming a member the
    // group does not know yet waits for the list; 1 when kept.
    int HoldPacketUntilMembersCome(const ClusterPacket& packet);
    int HoldPacket(const ClusterPacket& packet);
    bool AwaitsMembers(std::uint32_t majorid, std::uint32_t minorid);
    void ReplayHeldPackets();
    void ReplayHeldPacketsOf(std::uint32_t majorid, std::uint32_t minorid);
    // Once every group has its members: ready, and the held packets go 2 s later.
    void CheckAllMembersLoaded();
    // The group's member list came or will not come: at the start as above; later, the group's held
    // packets go at once.
    void OnMembersLoaded(std::uint32_t majorid, std::uint32_t minorid);
    void OnHeldPacketTimer();
    // The group no longer exists for the user: the host hears, the server is told, the group goes (its
    // stored messages stay).
    void OnGroupGone(std::uint32_t majorid, std::uint32_t minorid);
    void StartWaitingPictures(ClusterRecord& group);
    void ApplyUserDetailsToAllGroups(const UserInfoRecord& details);
    // Starts the member-details worker of the group; the manager joins it before it goes.
    void StartMemberDetailsWorker(std::uint32_t majorid, std::uint32_t minorid);
    // The worker's run over the group's members; returns when done or when the manager stops.
    void RunMemberDetails(std::uint32_t majorid, std::uint32_t minorid);
    // Runs the call on the thread that made the manager, waiting for it when called from elsewhere.
    void RunOnManagerThread(const std::function<void()>& call);
    // The picture client's downloads end here (on a transfer's thread): the picture's state is kept and the
    // next waiting picture of the group starts.
    void OnPictureFetched(std::uint32_t majorid, std::uint32_t minorid, int result, int index,
                          ClusterMessageRecord* message);
    // The pictures of a received message whose copy waits on the group's picture list.
    void FetchMessagePictures(ClusterRecord& group, ClusterMessageRecord& waiting);

    // The window side, given once by whoever makes the manager; without one, nothing opens and the answers
    // only change the records.
    void AttachWindows(std::unique_ptr<IClusterWindows> windows);
    IClusterWindows* Windows() const;

    // The receive type of a group without a stored one.
    std::uint32_t DefaultReceiveType() const;
    // What the library's windows are given to reach the groups and requests; lives as long as the manager.
    IClusterService& Service();

    // The window that the library's message boxes stand over: the given parent, else the host window.
    QWidget* BoxOwner(QWidget* parent) const;
    bool IsManager(const ClusterRecord& group, std::uint32_t uid) const;

    OwnedList<ClusterRecord> m_clusters;
    std::uint32_t m_ownUid = 0;
    UserRecord* m_pOwnRecord = nullptr;
    std::uint32_t m_storeStale = 0;
    std::unique_ptr<ClusterRuntimeState> m_pRuntime;
    UINT m_hostMessage = 0;
    HWND m_hostWindow = 0;
    OwnedList<ClusterPacket> m_pendingRequests;
    std::uint32_t m_sequence = 0;
    std::unique_ptr<ClusterImageList> m_pImageList;
    CriticalLock m_lock;
    // 0: Enter sends a chat message, 1: Ctrl+Enter sends.
    std::uint32_t m_sendKeyMode = 1;
    // The host's screen capture controller; never freed here.
    IScreenCaptureTool* m_pScreenCapture = nullptr;
    std::unique_ptr<ClusterRequestTimer> m_pRequestTimer;
    char m_pictureServer[128] = {};
    std::uint32_t m_pictureServerPort = 0;
    // Whether Initialize opened the group tables, which the destructor then closes.
    bool m_bTablesOpen = false;
    std::unique_ptr<ClusterHeldPacketTimer> m_pHeldPacketTimer;
    std::unique_ptr<PictureTransferClient> m_pPictureClient;
    // Member-details workers; each is joined before the groups they touch are freed.
    struct MemberWorker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<MemberWorker> m_workers;
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<ClusterService> m_pService;
    std::unique_ptr<IClusterWindows> m_pWindows;
    // Lives on the manager's thread; what a worker must do there is queued to it.
    std::unique_ptr<QObject> m_pThreadAnchor;

    // The common road of every request: the next tid "CLT_%d" (copied to tidOut, which holds at least
    // sizeof ClusterPacket::tid bytes, when given), the text (the command, "tid", for "CLT" the "cmd", then
    // what fields adds), the request made pending and then handed to the host. 0, with nothing pending,
    // when a field does not go in.
    int SendRequest(std::unique_ptr<ClusterPacket> request, const std::function<void(CMessageWriter&)>& fields,
                    char* tidOut = nullptr, const char* command = "CLT");

private:
    // The tid, then the text of the request into text; false (logged) when a field does not go in.
    bool BuildRequestText(ClusterPacket& request, const std::function<void(CMessageWriter&)>& fields, char* tidOut,
                          const char* command, char* text, std::size_t textSize);
    // Pending first, then handed to the host.
    void DispatchRequest(std::unique_ptr<ClusterPacket> request, const char* text);
    // A request of the command whose only fields are the group's ids.
    int SendGroupCommand(const char* command, std::uint32_t majorid, std::uint32_t minorid);
    // The pending request that an answer names, taken out of the list; null (and logged) when none.
    std::unique_ptr<ClusterPacket> TakeAnsweredRequest(const ServerReplyRecord* reply, const char* what);
    // Stops and joins the member-details workers, serving what they wait for on this thread meanwhile.
    void JoinWorkers();
    // Reply steps, by command.
    int OnAckStep(const ClusterPacket& request);
    int OnNakStep(const ClusterPacket& request, std::int32_t error, const ServerReplyRecord& reply);
    void OnMemberQueryRefused(std::uint32_t majorid, std::uint32_t minorid, std::int32_t error);
    void CommitSentMessages(ClusterRecord& group, const char* tid);
    void OnJoinAccepted(const ClusterPacket& request);
    void ForgetGroup(std::uint32_t majorid, std::uint32_t minorid, bool alsoMessages);
    void RemoveMemberEverywhere(ClusterRecord& group, std::uint32_t uid);
    void OnBroadcastJoin(const ClusterPacket& packet);
    void OnBroadcastLeave(const ClusterPacket& packet, UINT event, bool deleted);
    void OnBroadcastDestroy(const ClusterPacket& packet);
    int StoreGroupDetails(ClusterRecord& group, const ClusterPacket& packet);
    void StartReplayTimer();
};
