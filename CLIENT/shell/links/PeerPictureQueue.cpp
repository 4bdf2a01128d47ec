/*
 * Keeps two lists of transfers, one per direction, in step with a transfer engine reached through
 * an adapter that turns GBK paths into local ones. An incoming picture gets its serial and goes to
 * the engine as soon as it is queued; an outgoing one waits with serial -1 until the peer's
 * "arrange" message brings the serial. Queuing a picture starts a timer, whose poll drops ended
 * pictures and tells the chat view about received ones. Files share the lists, but the poll passes
 * over them, so they stay until removed by serial. Until SetLoginUser runs, the image and cache
 * folders are the program's own folder.
 */
#include "PeerPictureQueue.h"

#include "AppFolder.h"
#include "CTransferManage.h"
#include "ChatPictureFolders.h"
#include "ChatRichEd.h"
#include "GbkText.h"
#include "LocalFileName.h"
#include "ServerEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

Q_LOGGING_CATEGORY(lcPictureQueue, "vorlan.main.pictures")

namespace {

// Must stay above zero: m_timerId takes this value while the timer runs, and both the destructor
// and TimerRunning test for more than 0.
constexpr UINT_PTR kPollTimer = 1;

// Gives a GBK path under the user's own folder, so uid 1001 with "ScrCache/" ends in
// Users/1001/ScrCache/. The part below must end with a slash where names are appended directly, as
// GetUserImagePath does.
std::string UserFolder(std::uint32_t uid, const char* below)
{
    return Utf8ToGbk(GetAppPath("Users/" + std::to_string(uid) + "/" + below));
}

// mkpath also succeeds when the folder is there already, so this can be called again at any time.
void MakeFolder(const std::string& folder)
{
    // A folder that cannot be made shows later as a picture that cannot be stored.
    if (!QDir().mkpath(GbkToQString(folder)))
        qCWarning(lcPictureQueue) << "cannot make the folder" << GbkToQString(folder);
}

void RemoveFile(const std::string& path)
{
    QFile::remove(GbkToQString(path));
}

} // namespace

// ---- The engine ----

std::int32_t CTransferManagePictures::NextSerial(std::uint32_t peer)
{
    return m_manager.GetPeerEntry(peer);
}

// False means that no local name could be made or that the engine gave back zero or less; the
// engine is not called in the first case.
bool CTransferManagePictures::Receive(std::uint32_t peer, std::int32_t serial, const std::string& path,
                                      std::uint32_t length, std::uint32_t offset, int kind)
{
    std::string local;
    if (!LocalPathOf(path, local)) {
        qCWarning(lcPictureQueue) << "no local name for the file from" << peer << "; not received";
        return false;
    }
    return m_manager.AddRecvFile(peer, serial, local.c_str(), length, offset, kind) > 0;
}

bool CTransferManagePictures::Send(std::uint32_t peer, std::int32_t serial, const std::string& path,
                                   std::uint32_t length, std::uint32_t offset, int kind)
{
    std::string local;
    if (!LocalPathOf(path, local)) {
        qCWarning(lcPictureQueue) << "no local name for the file to" << peer << "; not sent";
        return false;
    }
    // The engine takes the offset before the length here, while AddRecvFile above takes the length
    // first; swapping them would still compile.
    return m_manager.AddSendFile(peer, serial, local.c_str(), offset, static_cast<std::int32_t>(length), kind)
        != nullptr;
}

int CTransferManagePictures::ReceiveState(std::uint32_t peer, std::int32_t serial)
{
    return m_manager.GetRecvFileState(peer, serial);
}

int CTransferManagePictures::SendState(std::uint32_t peer, std::int32_t serial)
{
    return m_manager.GetSendFileState(peer, serial);
}

void CTransferManagePictures::CancelReceive(std::uint32_t peer, std::int32_t serial)
{
    m_manager.CancelRecvFile(peer, serial);
}

void CTransferManagePictures::CancelSend(std::uint32_t peer, std::int32_t serial)
{
    m_manager.CancelSendFile(peer, serial);
}

void CTransferManagePictures::ReportExists(std::uint32_t peer, const std::string& name)
{
    m_manager.SendNftMessage(peer, name.c_str());
}

// ---- Folders ----

CChatPictureQueue::CChatPictureQueue(IPictureTransfers* transfers)
    : m_appFolder(Utf8ToGbk(GetAppFolder())),
      m_imageFolder(m_appFolder),
      m_screenCacheFolder(m_appFolder),
      m_receivingPicture(ReceivingPicturePath()),
      m_errorPicture(ReceiveErrorPicturePath()),
      m_transfers(transfers)
{
}

CChatPictureQueue::~CChatPictureQueue()
{
    if (m_timerId > 0)
        KillTimer(m_registration.hwnd(), kPollTimer);
}

// The two stored folders change together with the uid, because GetUserImagePath combines
// m_imageFolder with a portrait folder built from m_loginUid.
void CChatPictureQueue::SetLoginUser(std::uint32_t uid)
{
    m_loginUid = uid;
    m_imageFolder = UserImageFolder(uid);
    MakeFolder(m_imageFolder);
    m_screenCacheFolder = UserFolder(uid, "ScrCache/");
    MakeFolder(m_screenCacheFolder);
    MakeFolder(UserFolder(uid, "UserHead/UserImage/"));
}

bool CChatPictureQueue::CreateUserFolders(const std::string& name, std::string* path)
{
    MakeFolder(UserFolder(m_loginUid, "ScrCache/"));
    MakeFolder(UserFolder(m_loginUid, "UserHead/"));
    // Makes the image folder and refuses names that would lead out of it.
    return UserPicturePath(m_loginUid, name, path);
}

// The image folder is searched first, so it wins when both folders hold the name. A name with an
// embedded zero byte, or one that would leave the folder, ends the search at once instead of
// trying the next folder.
bool CChatPictureQueue::GetUserImagePath(const std::string& name, std::string* path) const
{
    for (const std::string& folder : {m_imageFolder, UserFolder(m_loginUid, "UserHead/")}) {
        if (name.find('\0') != std::string::npos || !StaysInsideFolder(folder, name))
            return false;
        const std::string candidate = folder + name;
        if (QFileInfo(GbkToQString(candidate)).isFile()) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

void CChatPictureQueue::ClearScreenCache()
{
    // Before login the cache folder still equals the program folder, and without this test the
    // loop would delete the program's own files.
    if (m_screenCacheFolder == m_appFolder)
        return;
    const QDir folder(GbkToQString(m_screenCacheFolder));
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(file));
}

// ---- Pictures ----

bool CChatPictureQueue::Fits(const std::string& path)
{
    // Both limits are inclusive and count GBK bytes, not characters: a path of 299 bytes passes
    // and one of 300 is refused, and a Chinese character uses two of them.
    if (path.size() <= kMaxPath && GetPathFileName(path).size() <= kMaxName)
        return true;
    qCWarning(lcPictureQueue) << "picture path too long, not queued:" << GbkToQString(path.substr(0, kMaxPath));
    return false;
}

// True means queued, not started. Refused are a path ending in a separator (empty name), a bare
// name without a folder (name equals path), an overlong path and a name already queued from this
// peer.
bool CChatPictureQueue::AddRecvPicture(std::uint32_t peer, const std::string& path, HWND view, int placeholder)
{
    const std::string name = GetPathFileName(path);
    if (!m_transfers || name.empty() || name == path || !Fits(path) || FindByName(m_received, peer, name))
        return false;
    const std::int32_t serial = m_transfers->NextSerial(peer);
    m_received.push_back(Entry{peer, serial, view, placeholder, path, false, kPicture});
    // A transfer that never starts ends as failed in the poll.
    if (!m_transfers->Receive(peer, serial, path, 0, 0, kPicture))
        qCInfo(lcPictureQueue) << "picture transfer from" << peer << "not started:" << GbkToQString(name);
    StartTimer();
    return true;
}

bool CChatPictureQueue::SetRecvInfo(std::uint32_t peer, const std::string& name, HWND view, int placeholder)
{
    // The first text that shows the picture keeps it; a later one of the same name stays a placeholder.
    Entry* entry = FindByName(m_received, peer, name);
    if (!entry || entry->view)
        return false;
    entry->view = view;
    entry->placeholder = placeholder;
    return true;
}

// Moves all the peer's incoming entries to another view but leaves their placeholder ids alone.
// With a null view the pictures still arrive, but TellView then tells nobody.
void CChatPictureQueue::SetRecvWindow(std::uint32_t peer, HWND view)
{
    for (Entry& entry : m_received) {
        if (entry.peer == peer)
            entry.view = view;
    }
}

void CChatPictureQueue::ReportPictureExists(std::uint32_t peer, const std::string& name)
{
    if (m_transfers)
        m_transfers->ReportExists(peer, name);
}

bool CChatPictureQueue::AddSendPicture(std::uint32_t peer, const std::string& path)
{
    if (!m_transfers || !Fits(path) || FindByName(m_sent, peer, GetPathFileName(path)))
        return false;
    // Serial -1 marks a picture the peer has not asked for yet; PollSent and CancelUser both rely
    // on it.
    m_sent.push_back(Entry{peer, -1, 0, 0, path, false, kPicture});
    StartTimer();
    return true;
}

bool CChatPictureQueue::StartSendPicture(std::uint32_t peer, const std::string& name, std::int32_t serial)
{
    Entry* entry = FindByName(m_sent, peer, name);
    // A repeated request must not give the engine a second item for one picture.
    if (!entry || entry->kind != kPicture || entry->started || !m_transfers)
        return false;
    // The serial is stored even if the engine then refuses the transfer. The poll no longer sees
    // the entry as waiting, and drops it once the engine reports the serial as unknown (-1).
    entry->serial = serial;
    entry->started = m_transfers->Send(peer, serial, entry->path, 0, 0, kPicture);
    return entry->started;
}

// Takes the picture off the list without a word to the engine. It compares the kind itself, since
// FindByName would also match a file of the same name.
void CChatPictureQueue::RemoveSendPictureByName(std::uint32_t peer, const std::string& name)
{
    const auto found = std::find_if(m_sent.begin(), m_sent.end(), [&](const Entry& entry) {
        return entry.peer == peer && entry.kind == kPicture && GetPathFileName(entry.path) == name;
    });
    if (found != m_sent.end())
        m_sent.erase(found);
}

bool CChatPictureQueue::OnTransferMessage(const NtFileRecord& record)
{
    // The name may fill the whole field without a closing zero, so its length is bounded by the
    // field size.
    const std::string name(record.fname, strnlen(record.fname, sizeof record.fname));
    if (std::strcmp(record.subcmd, "arrange") == 0) {
        // Only a request with isGo set and a type that reads as 1 starts a picture; text without a
        // leading number reads as 0 and is ignored.
        if (record.isGo && std::atoi(record.type) == kPicture)
            StartSendPicture(record.src, name, record.sn);
    } else if (std::strcmp(record.subcmd, "exist") == 0) {
        RemoveSendPictureByName(record.src, name);
    }
    return true;
}

// ---- Files ----

bool CChatPictureQueue::FileFits(std::int64_t length, std::int64_t offset)
{
    // The largest length is 4294967295, so 4294967296 is refused before the casts below could cut
    // it to 0. An offset equal to the length passes: 1000 of 1000 bytes is a file with nothing
    // left to fetch.
    constexpr std::int64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    if (length >= 0 && length <= kLargest && offset >= 0 && offset <= length)
        return true;
    qCWarning(lcPictureQueue) << "file of" << length << "bytes from" << offset << "refused: the engine counts 32 bits";
    return false;
}

bool CChatPictureQueue::AddRecvFile(std::uint32_t peer, const std::string& path, std::int32_t serial,
                                    std::int64_t length, std::int64_t offset)
{
    if (!m_transfers || !FileFits(length, offset))
        return false;
    // The entry is queued before the engine is asked and stays even when this returns false. No
    // timer is started, as the poll skips files.
    m_received.push_back(Entry{peer, serial, 0, 0, path, false, kFile});
    return m_transfers->Receive(peer, serial, path, static_cast<std::uint32_t>(length),
                                static_cast<std::uint32_t>(offset), kFile);
}

bool CChatPictureQueue::AddSendFile(std::uint32_t peer, const std::string& path, std::int32_t serial,
                                    std::int64_t length, std::int64_t offset)
{
    if (!m_transfers || !FileFits(length, offset))
        return false;
    m_sent.push_back(Entry{peer, serial, 0, 0, path, false, kFile});
    m_sent.back().started = m_transfers->Send(peer, serial, path, static_cast<std::uint32_t>(length),
                                              static_cast<std::uint32_t>(offset), kFile);
    return m_sent.back().started;
}

// Both out parameters are optional and stay untouched when nothing is found.
bool CChatPictureQueue::FindQueued(std::uint32_t peer, std::int32_t serial, bool sending, std::string* path,
                                   bool* isFile)
{
    const Entry* entry = sending ? FindSend(peer, serial) : FindRecv(peer, serial);
    if (entry == nullptr)
        return false;
    if (path)
        *path = entry->path;
    if (isFile)
        *isFile = entry->kind == kFile;
    return true;
}

// ---- Lookups ----

CChatPictureQueue::Entry* CChatPictureQueue::FindBySerial(EntryList& list, std::uint32_t peer, std::int32_t serial)
{
    for (Entry& entry : list) {
        if (entry.peer == peer && entry.serial == serial)
            return &entry;
    }
    return nullptr;
}

// Compares only the last part of the path and does not look at the kind, so a queued file also
// blocks a picture of the same name from the same peer.
CChatPictureQueue::Entry* CChatPictureQueue::FindByName(EntryList& list, std::uint32_t peer, const std::string& name)
{
    for (Entry& entry : list) {
        if (entry.peer == peer && GetPathFileName(entry.path) == name)
            return &entry;
    }
    return nullptr;
}

// Only the bookkeeping goes: the engine is not told, and the file on disk stays. An unknown serial
// changes nothing.
void CChatPictureQueue::RemoveBySerial(EntryList& list, std::uint32_t peer, std::int32_t serial)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Entry& entry) { return entry.peer == peer && entry.serial == serial; });
    if (found != list.end())
        list.erase(found);
}

// The pointer leads into the list itself. Adding or erasing other entries leaves it valid, but it
// dangles once its own entry is removed, for a picture also by the poll or CancelUser.
CChatPictureQueue::Entry* CChatPictureQueue::FindRecv(std::uint32_t peer, std::int32_t serial)
{
    return FindBySerial(m_received, peer, serial);
}

CChatPictureQueue::Entry* CChatPictureQueue::FindSend(std::uint32_t peer, std::int32_t serial)
{
    return FindBySerial(m_sent, peer, serial);
}

void CChatPictureQueue::RemoveRecv(std::uint32_t peer, std::int32_t serial)
{
    RemoveBySerial(m_received, peer, serial);
}

void CChatPictureQueue::RemoveSend(std::uint32_t peer, std::int32_t serial)
{
    RemoveBySerial(m_sent, peer, serial);
}

CChatPictureQueue::Entry* CChatPictureQueue::FindRecvByName(std::uint32_t peer, const std::string& name)
{
    return FindByName(m_received, peer, name);
}

CChatPictureQueue::Entry* CChatPictureQueue::FindSendByName(std::uint32_t peer, const std::string& name)
{
    return FindByName(m_sent, peer, name);
}

// ---- Counting and cancelling ----

int CChatPictureQueue::CountPictures(const EntryList& list, std::uint32_t peer)
{
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const Entry& entry) {
        return entry.peer == peer && entry.kind == kPicture;
    }));
}

int CChatPictureQueue::CountPendingRecvs(std::uint32_t peer)
{
    return CountPictures(m_received, peer);
}

int CChatPictureQueue::CountPendingSends(std::uint32_t peer)
{
    return CountPictures(m_sent, peer);
}

// Files do not count, so a peer can be idle here while a file is still moving.
bool CChatPictureQueue::IsIdle(std::uint32_t peer)
{
    return CountPendingRecvs(peer) == 0 && CountPendingSends(peer) == 0;
}

// Views are not told, so their placeholders stay as they are. The engine is cancelled before the
// partly received file is deleted.
void CChatPictureQueue::CancelUser(std::uint32_t peer)
{
    std::erase_if(m_received, [&](const Entry& entry) {
        if (entry.peer != peer || entry.kind != kPicture)
            return false;
        if (m_transfers)
            m_transfers->CancelReceive(peer, entry.serial);
        RemoveFile(entry.path);
        return true;
    });
    std::erase_if(m_sent, [&](const Entry& entry) {
        if (entry.peer != peer || entry.kind != kPicture)
            return false;
        // A picture still waiting with serial -1 was never given to the engine, so there is
        // nothing to cancel.
        if (m_transfers && entry.serial >= 0)
            m_transfers->CancelSend(peer, entry.serial);
        return true;
    });
}

// ---- The poll ----

void CChatPictureQueue::StartTimer()
{
    // One timer serves both lists and runs until the destructor, even when they are empty. If
    // SetTimer fails the id stays -1, so the next queued picture tries again.
    if (m_timerId >= 0)
        return;
    m_timerId = SetTimer(m_registration.hwnd(), kPollTimer, kPollMs) != 0 ? static_cast<int>(kPollTimer) : -1;
    if (m_timerId < 0)
        qCWarning(lcPictureQueue) << "no poll timer; pictures are not followed";
}

void CChatPictureQueue::OnTimer(UINT_PTR id)
{
    if (id == kPollTimer)
        Poll();
}

void CChatPictureQueue::Poll()
{
    if (!m_transfers)
        return;
    PollReceived();
    PollSent();
}

void CChatPictureQueue::TellView(const Entry& entry, const std::string& path)
{
    if (!entry.view)
        return;
    ReplacePictureRecord record;
    record.id = entry.placeholder;
    GbkSafeCopy(record.path, sizeof record.path, path);
    // SendMessage returns only after the view has handled the message, which is why the record can
    // live on the stack; a posted message would find it gone.
    SendMessage(entry.view, WM_REPLACE_PICTURE, 0, reinterpret_cast<LPARAM>(&record));
}

void CChatPictureQueue::PollReceived()
{
    // Views are told once the list is settled: their handlers may reach the queue again.
    std::vector<std::pair<Entry, bool>> ended;
    std::erase_if(m_received, [&](const Entry& entry) {
        if (entry.kind != kPicture)
            return false;
        const int state = m_transfers->ReceiveState(entry.peer, entry.serial);
        // State 2 keeps the entry for the next poll. An unknown serial (-1) counts as ended, or a
        // transfer that never started would leave its placeholder waiting forever.
        if (state != 0 && state != 1 && state != -1)
            return false;
        // Copied, because the entry is erased from the list before the loop below uses it.
        ended.emplace_back(entry, state == 0);
        return true;
    });
    for (const auto& [entry, arrived] : ended) {
        // Called for arrived pictures too, not just failed ones, and before the failed picture's
        // file is removed.
        m_transfers->CancelReceive(entry.peer, entry.serial);
        if (!arrived) {
            qCInfo(lcPictureQueue) << "picture from" << entry.peer << "not received:" << GbkToQString(entry.path);
            RemoveFile(entry.path);
        }
        TellView(entry, arrived ? entry.path : m_errorPicture);
    }
}

void CChatPictureQueue::PollSent()
{
    std::erase_if(m_sent, [&](const Entry& entry) {
        // The engine does not know a picture that is still waiting; asking for its state would
        // give -1 and drop it before the peer could request it.
        if (entry.kind != kPicture || entry.serial < 0)
            return false;
        const int state = m_transfers->SendState(entry.peer, entry.serial);
        if (state != 0 && state != 1 && state != -1)
            return false;
        m_transfers->CancelSend(entry.peer, entry.serial);
        return true;
    });
}
