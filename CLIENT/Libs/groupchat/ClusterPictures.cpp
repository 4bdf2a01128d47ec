/*
 * Downloads the pictures of group messages, with a limit on how many run at once per group.
 * FetchMessagePictures puts a copy of the message in the group's pictureWaits list and starts what
 * the limit allows. Each finished download comes back through OnPictureDownloadDone to
 * OnPictureFetched, which frees the slot, records the outcome, queues word to the chat window and
 * lets StartWaitingPictures fill the slot again. The running count, the list and the picture
 * states are shared between these steps and are guarded by m_lock.
 */
#include "ClusterManager.h"

#include "ClusterRoutines.h"
#include "PictureTransferClient.h"

#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcClusterPictures, "vorlan.groups.pictures.wait")

namespace {

// At most this many downloads of one group run at a time; the others wait for a slot.
constexpr std::uint32_t kDownloadSlots = 3;
constexpr std::int32_t kPictureFetching = 0;
constexpr std::int32_t kPictureOnDisk = 1;
constexpr std::int32_t kPictureFailed = 2;
constexpr std::int32_t kPictureWaiting = 3;
constexpr int kCallerValue = 1;

// Adapts the client's plain callback to the method; context is the manager that was passed to
// GetPicture as this.
void OnPictureDownloadDone(std::uint32_t, std::uint32_t majorid, std::uint32_t minorid, int result, int index, int,
                           void* context, ClusterMessageRecord* message)
{
    static_cast<ClusterManager*>(context)->OnPictureFetched(majorid, minorid, result, index, message);
}

} // namespace

// Works on its own copy of the message, so the caller's record keeps its picture states. With five
// pictures, none on disk and no download running, pictures 0 to 2 start at once and pictures 3 and
// 4 get the waiting state.
void ClusterManager::FetchMessagePictures(ClusterRecord& group, ClusterMessageRecord& message)
{
    std::lock_guard lock(m_lock);
    if (!group.pictureWaits)
        group.pictureWaits = std::make_unique<ClusterMessageList>();
    ClusterMessageRecord* waiting = group.pictureWaits->Append(std::make_unique<ClusterMessageRecord>(message));
    for (int i = 0; i < waiting->pictureCount; ++i) {
        ClusterMessagePicture& picture = waiting->pictures[i];
        char path[4096];
        if (FindLocalPicture(m_ownUid, picture.fileName, path, sizeof path) == 1) {
            picture.state = kPictureOnDisk;
        } else if (group.downloadsRunning < kDownloadSlots) {
            // Counted before the request is made, so that the slot is already taken when the
            // result arrives. The state needs no change, since a new picture already has the value
            // for fetching.
            ++group.downloadsRunning;
            m_pPictureClient->GetPicture(waiting->sender, group.majorid, group.minorid, picture.fileName,
                                         waiting->pictureServer, waiting->pictureServerPort, i, kCallerValue,
                                         OnPictureDownloadDone, this, waiting);
        } else {
            picture.state = kPictureWaiting;
        }
    }
}

// Goes through the list from its oldest message, so earlier messages get free slots first. It does
// nothing when no list exists or all slots are taken.
void ClusterManager::StartWaitingPictures(ClusterRecord& group)
{
    std::lock_guard lock(m_lock);
    if (!group.pictureWaits)
        return;
    for (const auto& waiting : *group.pictureWaits) {
        for (int i = 0; i < waiting->pictureCount && group.downloadsRunning < kDownloadSlots; ++i) {
            ClusterMessagePicture& picture = waiting->pictures[i];
            if (picture.state != kPictureWaiting)
                continue;
            // Leaving the waiting state at once keeps a later pass from starting the same picture
            // twice.
            picture.state = kPictureFetching;
            ++group.downloadsRunning;
            m_pPictureClient->GetPicture(waiting->sender, group.majorid, group.minorid, picture.fileName,
                                         waiting->pictureServer, waiting->pictureServerPort, i, kCallerValue,
                                         OnPictureDownloadDone, this, waiting.get());
        }
    }
}

// Runs for failed downloads as well as successful ones, so that a failure also frees its slot. If
// the group is gone, its count and list went with it and there is nothing to update.
void ClusterManager::OnPictureFetched(std::uint32_t majorid, std::uint32_t minorid, int result, int index,
                                      ClusterMessageRecord* message)
{
    std::lock_guard lock(m_lock);
    ClusterRecord* group = FindClusterUnlocked(majorid, minorid);
    if (!group)
        return;
    // The check keeps the count from falling below zero, where the comparison with the unsigned
    // kDownloadSlots could read it as a huge number and block further downloads.
    if (group->downloadsRunning > 0)
        --group->downloadsRunning;
    // The group's list may have let the message go meanwhile; only a listed one is marked.
    if (group->pictureWaits && group->pictureWaits->Contains(message) && index >= 0 && index < message->pictureCount) {
        message->pictures[index].state = result == 1 ? kPictureOnDisk : kPictureFailed;
        // The chat window is the user-interface thread's: it hears by a queued call that carries the group's
        // ids and the message's key, and looks both up again there.
        QMetaObject::invokeMethod(
            m_pThreadAnchor.get(),
            [this, majorid, minorid, sender = message->sender, tid = std::string(message->tid),
             timenow = std::string(message->timenow), index] {
                if (m_pWindows)
                    m_pWindows->TellPictureFetched(majorid, minorid, sender, tid, timenow, index);
            },
            Qt::QueuedConnection);
    }
    qCDebug(lcClusterPictures) << "picture" << index << "of a message of group" << majorid << minorid
                               << (result == 1 ? "fetched" : "not fetched");
    // Called with m_lock held, and the method takes it again, so the mutex must allow repeated
    // locking by one thread.
    StartWaitingPictures(*group);
}
