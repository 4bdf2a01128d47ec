/*
 * Holds the small operations on a group's member, message and settings data that the packet and
 * message handlers share. They take no lock themselves, so a caller that shares the group with
 * other threads must hold it.
 */
#include "ClusterRecord.h"

#include <QWidget>

#include <cstring>

// Closes the windows that belong to the group, so that they do not stay open after their record is
// gone.
ClusterRecord::~ClusterRecord()
{
    if (chatWindow)
        chatWindow->close();
    if (infoSheet)
        infoSheet->close();
}

// Returns the list's own entry, or null when no member has the uid.
UserRecord* FindMemberByUid(const ClusterMemberList& members, std::uint32_t uid)
{
    return members.FindIf([uid](const UserRecord& member) { return member.uid == uid; });
}

bool RemoveMemberByUid(ClusterMemberList& members, std::uint32_t uid)
{
    // Remove is also handed null, when the uid is not listed, and its result is passed on.
    return members.Remove(FindMemberByUid(members, uid));
}

void FreeMemberList(ClusterMemberList& members)
{
    members.Clear();
}

// Empties the list but leaves the list object itself to its owner; null is accepted.
void FreeMessageList(ClusterMessageList* list)
{
    if (list)
        list->Clear();
}

// Compares addresses and does not read through entry, so it can also be asked about a record that
// may already be gone.
ClusterMessageRecord* FindMessageEntry(const ClusterMessageList& list, const ClusterMessageRecord* entry)
{
    return list.FindIf([entry](const ClusterMessageRecord& message) { return &message == entry; });
}

// Sender, tid and timenow must all match; a null text gives null.
ClusterMessageRecord* FindMessageBySender(const ClusterMessageList& list, std::uint32_t sender, const char* tid,
                                          const char* timenow)
{
    if (!tid || !timenow)
        return nullptr;
    return list.FindIf([&](const ClusterMessageRecord& message) {
        return message.sender == sender && std::strcmp(message.tid, tid) == 0
            && std::strcmp(message.timenow, timenow) == 0;
    });
}

// Drops the oldest entries beyond the limit, so pointers into the history can become invalid with
// each append.
void AppendToHistory(ClusterRecord& group, std::unique_ptr<ClusterMessageRecord> message)
{
    group.history.Append(std::move(message));
    while (group.history.size() > kClusterHistoryLimit)
        group.history.TakeFront();
}

// A group without settings counts as 0, the type for which messages are announced.
std::uint32_t ReceiveTypeOf(const ClusterRecord& group)
{
    return group.receiveSettings ? group.receiveSettings->receiveType : 0;
}

void SetReceiveTypeOf(ClusterRecord& group, std::uint32_t receiveType)
{
    if (!group.receiveSettings)
        group.receiveSettings = std::make_unique<ClusterReceiveSettings>();
    group.receiveSettings->receiveType = receiveType;
}
