/*
 * Keeps two things under one mutex: the pointer to the process-wide picture queue, and the picture
 * lists of received texts that wait for a window. KeepReceivedPictures files a list by sender and
 * serial, and TakeReceivedPictures moves it out and erases it. FetchReceivedPictures works on the
 * list it is given and on the queue alone; the kept lists stay as they are.
 */
#include "ChatPictureQueue.h"

#include "ChatPictureFolders.h"
#include "GbkText.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

struct KeptList {
    std::uint32_t sender;
    std::uint32_t serial;
    ReceivedPictureList list;
};

// Texts of users whose window is never opened must not make the lists grow without end.
constexpr std::size_t kMaxKeptLists = 512;

std::mutex g_lock;
IChatPictureQueue* g_queue = nullptr;
std::deque<KeptList> g_lists;

} // namespace

IChatPictureQueue* ChatPictureQueue()
{
    const std::lock_guard lock(g_lock);
    return g_queue;
}

void SetChatPictureQueue(IChatPictureQueue* queue)
{
    const std::lock_guard lock(g_lock);
    g_queue = queue;
}

void KeepReceivedPictures(std::uint32_t sender, std::uint32_t serial, const ReceivedPictureList& list)
{
    if (list.count <= 0)
        return;
    const std::lock_guard lock(g_lock);
    // New lists go in at the back, so the front is the oldest: with 512 waiting, the next one
    // pushes out the first and the size stays at 512.
    if (g_lists.size() >= kMaxKeptLists) {
        qWarning("picture list of %u dropped, too many texts wait", g_lists.front().sender);
        g_lists.pop_front();
    }
    g_lists.push_back({sender, serial, list});
}

bool TakeReceivedPictures(std::uint32_t sender, std::uint32_t serial, ReceivedPictureList* list)
{
    const std::lock_guard lock(g_lock);
    for (auto it = g_lists.begin(); it != g_lists.end(); ++it) {
        if (it->sender == sender && it->serial == serial) {
            *list = std::move(it->list);
            g_lists.erase(it);
            return true;
        }
    }
    return false;
}

void ForgetReceivedPictures()
{
    const std::lock_guard lock(g_lock);
    g_lists.clear();
}

void FetchReceivedPictures(std::uint32_t ownUid, std::uint32_t sender, const ReceivedPictureList& list)
{
    // g_lock is held only while the pointer is read, not during the calls on the queue below.
    IChatPictureQueue* queue = ChatPictureQueue();
    if (!queue)
        return;
    // A count above 12 would read past the end of names.
    const int count = std::min(list.count, ReceivedPictureList::kMaxPictures);
    for (int i = 0; i < count; ++i) {
        std::string path;
        if (!UserPicturePath(ownUid, list.names[i], &path))
            continue;
        if (QFileInfo(GbkToQString(path)).isFile())
            queue->ReportPictureExists(sender, GetPathFileName(path));
        else if (!queue->AddRecvPicture(sender, path, 0, 0))
            qInfo() << "picture of a waiting text not asked for:" << GbkToQString(path);
    }
}
