#pragma once

#include "ClusterMessageRecord.h"
#include "OwnedList.h"
#include "UserRecord.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

// A group's members and its message lists own their entries.
using ClusterMemberList = OwnedList<UserRecord>;
using ClusterMessageList = OwnedList<ClusterMessageRecord>;

// Receive settings of a group: 0 receive and notify, 1 pop the chat window up, 2 keep in the history
// without notice, 3 refuse all messages.
struct ClusterReceiveSettings {
    std::uint32_t receiveType = 0;
};

// The history keeps at most this many messages; older ones drop from the head.
inline constexpr std::size_t kClusterHistoryLimit = 50;

// One group the user belongs to (or one that a search found). The host reads it too: it walks the
// manager's groups, shows titles and owners, reads the receive settings and keeps its tree item and its
// file-send window here. Texts hold zero-terminated GBK bytes within their widths.
struct ClusterRecord {
    std::uint32_t majorid = 0;
    std::uint32_t minorid = 0;
    char title[65] = {};
    char note[301] = {};
    char bulletin[302] = {};
    std::uint32_t ownerUid = 0;
    std::uint32_t max = 0;
    std::uint32_t security = 0;
    // Sent back with a "modify"; the library itself builds every record with 0.
    std::uint32_t power = 0;
    char passwd[76] = {};
    ClusterMemberList members;
    // Messages the user sent that the server has not accepted yet, oldest first.
    ClusterMessageList sentMessages;
    // What the chat window shows, oldest first, at most kClusterHistoryLimit.
    ClusterMessageList history;
    // Received while the chat window was closed; shown when it opens.
    ClusterMessageList waitingMessages;
    QPointer<QWidget> chatWindow;
    QPointer<QWidget> infoSheet;
    // The host's tree item of the group: written and read by the host only.
    void* hostTreeItem = nullptr;
    std::unique_ptr<ClusterReceiveSettings> receiveSettings;
    std::uint32_t onlineRefreshTick = 0;
    // The host's window that sends a file to the group's online members; while it is there the library
    // refuses quit, destroy and member removal.
    QPointer<QWidget> fileSendWindow;
    std::uint32_t membersLoaded = 0;
    std::uint32_t memberCount = 0;
    // Uids of the vice-managers, in the order they were appended; duplicates allowed.
    std::vector<std::uint32_t> viceManagers;
    // Messages whose pictures wait for a download slot; made on first use.
    std::unique_ptr<ClusterMessageList> pictureWaits;
    std::uint32_t uploadsRunning = 0;
    std::uint32_t downloadsRunning = 0;

    ClusterRecord() = default;
    ClusterRecord(const ClusterRecord&) = delete;
    ClusterRecord& operator=(const ClusterRecord&) = delete;
    // Closes the group's chat window and information sheet before its lists go.
    ~ClusterRecord();
};

// Members.
UserRecord* FindMemberByUid(const ClusterMemberList& members, std::uint32_t uid);
// Frees the first member with that uid (and its remark); false when there is none.
bool RemoveMemberByUid(ClusterMemberList& members, std::uint32_t uid);
void FreeMemberList(ClusterMemberList& members);

// Message lists; a null list is left alone.
void FreeMessageList(ClusterMessageList* list);
ClusterMessageRecord* FindMessageEntry(const ClusterMessageList& list, const ClusterMessageRecord* entry);
// The first message whose tid, sender and send time all match.
ClusterMessageRecord* FindMessageBySender(const ClusterMessageList& list, std::uint32_t sender, const char* tid,
                                          const char* timenow);
// Appends to the history and drops the oldest entries beyond kClusterHistoryLimit.
void AppendToHistory(ClusterRecord& group, std::unique_ptr<ClusterMessageRecord> message);

// The group's receive type; 0 while it has no settings block.
std::uint32_t ReceiveTypeOf(const ClusterRecord& group);
void SetReceiveTypeOf(ClusterRecord& group, std::uint32_t receiveType);
