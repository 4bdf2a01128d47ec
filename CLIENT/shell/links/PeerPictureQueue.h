#pragma once

#include "ChatPictureQueue.h"
#include "WindowTable.h"

#include <QObject>

#include <cstdint>
#include <list>
#include <string>

class CTransferManage;
struct NtFileRecord;

// The transfer engine's calls the picture queue makes; CTransferManage behind it in the program.
class IPictureTransfers {
public:
    virtual ~IPictureTransfers() = default;
    virtual std::int32_t NextSerial(std::uint32_t peer) = 0;
    // offset: the bytes the receiver has already; the file goes on from there.
    virtual bool Receive(std::uint32_t peer, std::int32_t serial, const std::string& path, std::uint32_t length,
                         std::uint32_t offset, int kind) = 0;
    // length 0: the engine reads the file's length.
    virtual bool Send(std::uint32_t peer, std::int32_t serial, const std::string& path, std::uint32_t length,
                      std::uint32_t offset, int kind) = 0;
    // 0 finished, 1 failed, 2 running, -1 unknown peer or serial.
    virtual int ReceiveState(std::uint32_t peer, std::int32_t serial) = 0;
    virtual int SendState(std::uint32_t peer, std::int32_t serial) = 0;
    virtual void CancelReceive(std::uint32_t peer, std::int32_t serial) = 0;
    virtual void CancelSend(std::uint32_t peer, std::int32_t serial) = 0;
    virtual void ReportExists(std::uint32_t peer, const std::string& name) = 0;
};

// The program's transfer engine as the picture queue sees it: the queue's paths are GBK, as its records
// hold them, and become this machine's paths here.
class CTransferManagePictures final : public IPictureTransfers {
public:
    explicit CTransferManagePictures(CTransferManage& manager) : m_manager(manager) {}

    std::int32_t NextSerial(std::uint32_t peer) override;
    bool Receive(std::uint32_t peer, std::int32_t serial, const std::string& path, std::uint32_t length,
                 std::uint32_t offset, int kind) override;
    bool Send(std::uint32_t peer, std::int32_t serial, const std::string& path, std::uint32_t length,
              std::uint32_t offset, int kind) override;
    int ReceiveState(std::uint32_t peer, std::int32_t serial) override;
    int SendState(std::uint32_t peer, std::int32_t serial) override;
    void CancelReceive(std::uint32_t peer, std::int32_t serial) override;
    void CancelSend(std::uint32_t peer, std::int32_t serial) override;
    void ReportExists(std::uint32_t peer, const std::string& name) override;

private:
    CTransferManage& m_manager;
};

// The one bookkeeper of pictures (and, for the chat window's file pages, files) moving between the user
// and peers: pictures to send wait until the peer asks for them, pictures to receive are fetched and
// polled every 400 ms; a finished or failed picture replaces its placeholder in the chat view that
// shows it (WM_REPLACE_PICTURE) with the file or the error picture. It also makes the user's folders.
// Everything runs on the window thread.
class CChatPictureQueue final : public IChatPictureQueue, public IWindowReceiver {
public:
    static constexpr int kPicture = 1;
    static constexpr int kFile = 2;
    static constexpr unsigned kPollMs = 400;
    // Paths and names longer than these are refused, as the records that carry them are that size.
    static constexpr std::size_t kMaxPath = 299;
    static constexpr std::size_t kMaxName = 151;

    struct Entry {
        std::uint32_t peer = 0;
        std::int32_t serial = -1;
        HWND view = 0;
        int placeholder = 0;
        std::string path;
        // Entries to send: the engine took the transfer.
        bool started = false;
        int kind = kPicture;
    };

    // transfers may be null: then nothing is queued.
    explicit CChatPictureQueue(IPictureTransfers* transfers);
    ~CChatPictureQueue() override;
    CChatPictureQueue(const CChatPictureQueue&) = delete;
    CChatPictureQueue& operator=(const CChatPictureQueue&) = delete;

    // Makes the user's folders once after login; the image and screen cache folders follow the user.
    void SetLoginUser(std::uint32_t uid);
    // Makes the folders again (they may have been deleted since login) and gives the path under which a
    // picture of that name is stored; false (logged) when the name is no bare safe name.
    bool CreateUserFolders(const std::string& name, std::string* path);
    // The local copy of the picture in the image folder, else in the portrait folder; false when none.
    bool GetUserImagePath(const std::string& name, std::string* path) const;
    // Deletes the files directly in the screen cache folder.
    void ClearScreenCache();
    const std::string& ImageFolder() const { return m_imageFolder; }
    const std::string& ScreenCacheFolder() const { return m_screenCacheFolder; }
    const std::string& ReceivingPicture() const { return m_receivingPicture; }
    const std::string& ErrorPicture() const { return m_errorPicture; }

    // IChatPictureQueue.
    int CountPendingSends(std::uint32_t peer) override;
    bool AddSendPicture(std::uint32_t peer, const std::string& path) override;
    bool AddRecvPicture(std::uint32_t peer, const std::string& path, HWND view, int placeholder) override;
    void SetRecvWindow(std::uint32_t peer, HWND view) override;
    void ReportPictureExists(std::uint32_t peer, const std::string& name) override;
    void RemoveOutgoing(std::uint32_t peer, std::int32_t serial) override { RemoveSend(peer, serial); }
    void RemoveIncoming(std::uint32_t peer, std::int32_t serial) override { RemoveRecv(peer, serial); }

    bool SetRecvInfo(std::uint32_t peer, const std::string& name, HWND view, int placeholder) override;
    bool StartSendPicture(std::uint32_t peer, const std::string& name, std::int32_t serial);
    void RemoveSendPictureByName(std::uint32_t peer, const std::string& name);
    // Every "NTFile" message a peer relays, before the transfer engine sees it: "arrange" asks for a
    // waiting picture, "exist" says the peer has it already. Always true.
    bool OnTransferMessage(const NtFileRecord& record);

    // Lengths and offsets beyond what the engine counts (32 bits) are refused.
    bool AddRecvFile(std::uint32_t peer, const std::string& path, std::int32_t serial, std::int64_t length,
                     std::int64_t offset) override;
    bool AddSendFile(std::uint32_t peer, const std::string& path, std::int32_t serial, std::int64_t length,
                     std::int64_t offset) override;
    bool FindQueued(std::uint32_t peer, std::int32_t serial, bool sending, std::string* path, bool* isFile) override;
    Entry* FindRecv(std::uint32_t peer, std::int32_t serial);
    Entry* FindSend(std::uint32_t peer, std::int32_t serial);
    void RemoveRecv(std::uint32_t peer, std::int32_t serial);
    void RemoveSend(std::uint32_t peer, std::int32_t serial);
    Entry* FindRecvByName(std::uint32_t peer, const std::string& name);
    Entry* FindSendByName(std::uint32_t peer, const std::string& name);

    int CountPendingRecvs(std::uint32_t peer);
    // No picture of the peer on its way in either direction.
    bool IsIdle(std::uint32_t peer) override;
    // Cancels and forgets the peer's pictures (partly received files are deleted); files stay.
    void CancelUser(std::uint32_t peer) override;

    // One poll of both lists; the timer calls it.
    void Poll();
    bool TimerRunning() const { return m_timerId > 0; }

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR id) override;

private:
    using EntryList = std::list<Entry>;

    void StartTimer();
    void PollReceived();
    void PollSent();
    void TellView(const Entry& entry, const std::string& path);
    static Entry* FindBySerial(EntryList& list, std::uint32_t peer, std::int32_t serial);
    static Entry* FindByName(EntryList& list, std::uint32_t peer, const std::string& name);
    static void RemoveBySerial(EntryList& list, std::uint32_t peer, std::int32_t serial);
    static int CountPictures(const EntryList& list, std::uint32_t peer);
    static bool Fits(const std::string& path);
    static bool FileFits(std::int64_t length, std::int64_t offset);

    EntryList m_received;
    EntryList m_sent;
    std::string m_appFolder;
    std::string m_imageFolder;
    std::string m_screenCacheFolder;
    std::string m_receivingPicture;
    std::string m_errorPicture;
    std::uint32_t m_loginUid = 0;
    IPictureTransfers* m_transfers;
    int m_timerId = -1;
    QObject m_object;
    CWindowRegistration m_registration{*this, m_object};
};
