#pragma once

#include "ChatDlgIds.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ChatUrlOpener;
class CFileRequestList;
class IChatFileTasksHost;
class IChatPictureQueue;
struct NtFileMessage;

// The file the user chose to offer last (GBK path, title and extension), which the older exchange sends too.
struct ChatChosenFile {
    std::string path;
    std::string title;
    std::string ext;
    std::int64_t size = 0;
};

// The files with the window's peer: offers and answers travel through the window's file request records,
// each action link of a file has a task behind it, the files themselves move in the transfer engine through
// the program's queue and show on the side page's file page.
class CChatFileTasks final : private CChatDlgIds {
public:
    struct Task {
        char code[9] = {};
        char kind[19] = {};
        std::int32_t role = 0;
        std::int32_t serial = 0;
        std::int32_t value = 0;
        std::uint32_t peer = 0;
        std::string path;
        // An offer to a peer who looked away when it went out; it is withdrawn after kAwayOfferWait.
        bool expires = false;
        DWORD since = 0;
    };

    explicit CChatFileTasks(IChatFileTasksHost& host);
    ~CChatFileTasks();
    CChatFileTasks(const CChatFileTasks&) = delete;
    CChatFileTasks& operator=(const CChatFileTasks&) = delete;

    // Whether another offer may go out now; a notice says why not.
    bool MayOffer();
    // A chosen or dropped file (GBK path) offered: 1 offered or refused with a notice, 0 for an empty file
    // chosen in the dialog (the user may choose another).
    int OfferFile(const char* path, bool dropped);
    // A peer's "NTFile" message: its step picks the handler.
    void OnPeerFileMessage(const NtFileMessage& message);
    // An "NTFile" launch, cancel or error of the peer.
    void OnFileRequestMessage(const NtFileMessage& message);
    void OnFileCancelMessage(const NtFileMessage& message);
    void OnFileErrorMessage(const NtFileMessage& message);
    void OnChannelSwitch(const char* channel);
    // A clicked action link of a task by its number; tag is the link's action text.
    void OnFileTaskLink(long task, const char* tag);
    // Offers to an away peer that waited kAwayOfferWait go back with a notice (TIMER_FILE_OFFERS).
    void ExpireFileOffers();
    // The links that open a received file and its folder.
    void OfferOpenLinks(const char* path);
    // Files waiting or moving.
    int CountFileTransfers();
    // Cancels the offered, running and queued file and picture transfers with the peer.
    void CancelPeerTransfers(IChatPictureQueue* queue);
    // The user signed out: files with a peer who is gone cannot end well and stop now.
    void OnLogoutStopTransfer();
    // A notice made from a UTF-8 format with the name at "%s".
    void Notice(const char* format, const QString& name);

    Task* FindFileTask(const char* code);
    void RemoveFileTask(const char* code);
    void FreeFileTasks();
    std::size_t FileTaskCount() const { return m_tasks.size(); }
    // Where received files are opened; the desktop's handler unless a test sets another.
    void SetFileOpener(ChatUrlOpener* opener) { m_opener = opener; }
    ChatChosenFile& Chosen() { return m_chosen; }

private:
    std::uint32_t Peer() const;
    CFileRequestList* Requests();
    bool ReadChosenFile(const char* path);
    void OnIncomingFileRequest(const NtFileMessage& message);
    int OnFileRequestAnswer(const NtFileMessage& message);
    void AnswerFileTask(const Task& task);
    void AcceptFile(std::int32_t serial);
    void RefuseFile(std::int32_t serial);
    void CancelFileOffer(const Task& task);
    void RemoveAnswerLinks(const char* first, const char* second);
    std::string AddSendFileTask(std::int32_t serial);
    std::string AddAnswerTask(std::int32_t serial, int value);
    void AddOpenFileTask(const char* path, int value);
    Task& NewFileTask(const char* kind, std::int32_t role, std::int32_t serial, int value);
    void OpenFileOrFolder(const Task& task);

    IChatFileTasksHost& m_host;
    ChatChosenFile m_chosen;
    std::int32_t m_taskSeq = 0;
    std::vector<std::unique_ptr<Task>> m_tasks;
    ChatUrlOpener* m_opener = nullptr;
};
