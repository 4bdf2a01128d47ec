/*
 * Turns an incoming group message into records in memory, on disk and on screen, and moves sent
 * messages to the store once they are acknowledged. OnMessagePacket checks the sender, builds the
 * record, puts it in the group's history, and either hands it to the open chat window or keeps a
 * copy in the waiting list. CommitSentMessages works from the other end: it takes acknowledged
 * messages off the front of the sent list. Both paths append to the same history under m_lock,
 * store through GroupStore::AddMessage, and write the resulting number back only if the history
 * still lists the record.
 */
#include "ClusterManager.h"

#include "ClusterEvents.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "GroupStore.h"
#include "MessagePictures.h"
#include "TimerSource.h"

#include <QLoggingCategory>
#include <QWidget>

#include <cstring>

Q_LOGGING_CATEGORY(lcClusterMessages, "vorlan.groups.messages")

namespace {

constexpr std::uint32_t kReceiveNothing = 3;
constexpr std::uint32_t kReceiveOpenWindow = 1;
constexpr std::uint32_t kReceiveAnnounce = 0;

// Builds a record from the packet alone. Texts too long for their fields are cut to fit, and
// fields not set here keep the record's defaults, so each picture starts in state 0.
std::unique_ptr<ClusterMessageRecord> ReceivedMessage(const ClusterPacket& packet)
{
    auto message = std::make_unique<ClusterMessageRecord>();
    message->majorid = packet.majorid;
    message->minorid = packet.minorid;
    message->html = packet.html;
    message->sender = packet.src;
    GbkSafeCopy(message->timenow, sizeof message->timenow, packet.timenow);
    GbkSafeCopy(message->content, sizeof message->content, packet.content);
    GbkSafeCopy(message->tid, sizeof message->tid, packet.tid);
    GbkSafeCopy(message->messageText, sizeof message->messageText, PacketText(packet));
    message->createdTick = GetTickCount();
    char names[kMaxMessagePictures][kPictureNameSize] = {};
    std::int32_t positions[kMaxMessagePictures] = {};
    // The parser fills two parallel arrays, so names[i] and positions[i] describe the same
    // picture. The last argument limits it to the twelve entries that the arrays and the record
    // have room for.
    message->pictureCount = ParseMessagePictures(PacketText(packet), names, positions, message->pictureServer,
                                                 sizeof message->pictureServer, &message->pictureServerPort,
                                                 kMaxMessagePictures);
    for (int i = 0; i < message->pictureCount; ++i) {
        // Copies the whole fixed-width name, which relies on kPictureNameSize being no larger than
        // the record's fileName.
        std::memcpy(message->pictures[i].fileName, names[i], kPictureNameSize);
        message->pictures[i].position = positions[i];
    }
    return message;
}

} // namespace

// A result of 1 means the packet was dealt with, which includes held, dropped and muted ones; 0
// means the message could not be stored.
int ClusterManager::OnMessagePacket(const ClusterPacket& packet)
{
    if (HoldPacketUntilReady(packet))
        return 1;
    ClusterRecord* group = FindClusterUnlocked(packet.majorid, packet.minorid);
    const UserRecord* sender = group ? FindMemberByUid(group->members, packet.src) : nullptr;
    // An unknown sender may only mean that the member list is still on its way. In that case the
    // packet is held and comes through here again later; otherwise it is dropped below.
    if (!sender && HoldPacketUntilMembersCome(packet))
        return 1;
    if (!sender) {
        qCDebug(lcClusterMessages) << "group message of" << packet.src << "for" << packet.majorid << packet.minorid
                                   << "comes from no member of a known group; dropped";
        return 1;
    }
    const std::uint32_t receiveType = ReceiveTypeOf(*group);
    // Leaves before the record is built, so a message of a muted group reaches neither the history
    // nor the store.
    if (receiveType == kReceiveNothing)
        return 1;
    std::unique_ptr<ClusterMessageRecord> received = ReceivedMessage(packet);
    // Has to come before the append below: once the new message is in, the history is no longer
    // empty and the stored messages would not be loaded.
    if (group->history.empty())
        GroupStore::LoadHistory(*group);
    // Ownership passes to the history below, so the plain pointer is taken first.
    ClusterMessageRecord* message = received.get();
    ClusterMessageRecord* waiting = nullptr;
    {
        std::lock_guard lock(m_lock);
        AppendToHistory(*group, std::move(received));
    }
    if (group->chatWindow) {
        if (m_pWindows)
            m_pWindows->ShowChatMessage(*group, *message, sender);
    } else {
        {
            std::lock_guard lock(m_lock);
            // Set before the copy is made, so that the waiting entry also records that its
            // pictures were asked for. With kReceiveOpenWindow no pictures are fetched here, and
            // the mark stays 0.
            if (receiveType != kReceiveOpenWindow)
                message->picturesRequested = 1;
            waiting = group->waitingMessages.Append(std::make_unique<ClusterMessageRecord>(*message));
        }
        if (receiveType == kReceiveOpenWindow) {
            if (m_pWindows)
                m_pWindows->OpenChatWindow(group->majorid, group->minorid);
        } else {
            if (message->pictureCount > 0)
                FetchMessagePictures(*group, *message);
            // Other receive types stay quiet. With a value of 2, for example, the message is kept
            // in both lists and its pictures are fetched, but the host hears no
            // CLUSTER_EVT_MESSAGE_RECEIVED.
            if (receiveType == kReceiveAnnounce) {
                ClusterNotice notice;
                notice.majorid = group->majorid;
                notice.minorid = group->minorid;
                notice.subject = packet.src;
                NotifyHost(CLUSTER_EVT_MESSAGE_RECEIVED, &notice);
            }
        }
    }
    std::uint32_t recordNo = 0;
    const bool stored = GroupStore::AddMessage(m_ownUid, group->majorid, group->minorid, message->messageText, &recordNo) == 1;
    {
        std::lock_guard lock(m_lock);
        const std::int32_t number = stored ? static_cast<std::int32_t>(recordNo) : -1;
        // The window may have closed meanwhile and taken the entries with it; only listed ones are marked.
        if (group->history.Contains(message))
            message->storeRecordNumber = number;
        if (waiting && group->waitingMessages.Contains(waiting))
            waiting->storeRecordNumber = number;
    }
    if (!stored)
        return 0;
    NotifyHost(CLUSTER_EVT_GROUP_ACTIVE, group);
    return 1;
}

// Stores sent messages in the order they were sent, even when the server acknowledges them in
// another order. Suppose A, B and C were sent and B is acknowledged first: B is only marked. When
// A's answer comes, A and B are both stored, and C stays because it has no mark yet.
void ClusterManager::CommitSentMessages(ClusterRecord& group, const char* tid)
{
    NotifyHost(CLUSTER_EVT_GROUP_ACTIVE, &group);
    std::unique_lock lock(m_lock);
    const ClusterMessageRecord* oldest = group.sentMessages.front();
    if (!oldest)
        return;
    if (std::strcmp(oldest->tid, tid) != 0) {
        // An older message still waits: this one is stored once that one is.
        ClusterMessageRecord* answered = group.sentMessages.FindIf(
            [tid](const ClusterMessageRecord& message) { return std::strcmp(message.tid, tid) == 0; });
        if (answered)
            answered->acknowledged = 1;
        return;
    }
    // The first pass takes the message whose tid was just answered; later passes take followers
    // that were marked earlier, and stop at the first unmarked one or at the end of the list.
    do {
        std::unique_ptr<ClusterMessageRecord> sent = group.sentMessages.TakeFront();
        ClusterMessageRecord* message = sent.get();
        AppendToHistory(group, std::move(sent));
        std::uint32_t recordNo = 0;
        const bool stored =
            GroupStore::AddMessage(m_ownUid, group.majorid, group.minorid, message->messageText, &recordNo) == 1;
        const std::int32_t number = stored ? static_cast<std::int32_t>(recordNo) : -1;
        if (group.history.Contains(message))
            message->storeRecordNumber = number;
        if (!stored)
            return;
    } while (group.sentMessages.front() && group.sentMessages.front()->acknowledged);
    // The flush runs without m_lock, so other threads need not wait for it.
    lock.unlock();
    GroupStore::FlushMessages(m_ownUid);
}
