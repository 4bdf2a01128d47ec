#pragma once

#include "WindowTable.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class CFilePage;
class CMyButton;
class CPercentProgressCtrl;
class IChatFileTransfers;
class QLabel;
class QLineEdit;
struct DirectTransferSession;

// What a file-exchange item starts its task with.
struct FexItemSpec {
    std::uint32_t firstId = 0;
    std::uint32_t peerUid = 0;
    std::uint32_t serial = 0;
    // 1 sending, 0 receiving.
    int direction = 1;
    // 0, 2 or 3 start a task in that mode; 1 starts none.
    int mode = 0;
    std::string path; // GBK
    std::int64_t length = 0;
    std::uint32_t value1 = 0; // the peer's address (network byte order) or the offline server's
    int value2 = 0;           // its port
    std::int64_t startOffset = 0;
};

// One file on the file page: its name, sizes, speed, a progress bar and a stop button. It polls the
// transport that moves its file once a second (the file exchange, a direct or relayed TCP session, or the
// file transfer engine), tells the chat window in its history how the file ended, and closes.
class CFileTransSubPage : public QWidget, public IWindowReceiver {
    Q_OBJECT

public:
    enum : UINT_PTR { TIMER_FEX = 1, TIMER_SESSION = 2, TIMER_ENGINE = 3, TIMER_MODE = 4 };
    static constexpr UINT kPollMs = 1000;
    static constexpr UINT kModePollMs = 100;
    // End code of a session stopped by the user.
    static constexpr int kStoppedByUser = 14;
    static constexpr int kWidth = 137;
    static constexpr int kHeight = 70;

    explicit CFileTransSubPage(CFilePage* page);
    ~CFileTransSubPage() override;

    void InitFex(const FexItemSpec& spec);
    void InitSession(DirectTransferSession* session, std::uint32_t serial);
    // A file of the transfer engine (sending 1 or receiving 0), polled at once.
    void StartDirect(const char* path, std::int64_t length, std::uint32_t peerUid, std::int32_t serial, int sending);
    // Ends a file of the engine without a notice (the window closes).
    void Stop();
    void OnStopButton();
    // Stops every timer, hides the item and frees it once the events are handled.
    void Close();

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    std::uint32_t Serial() const { return m_nSerial; }
    int Direction() const { return m_nDirection; }
    const std::string& Path() const { return m_strPath; }
    QString NameText() const;
    QString SizesText() const;
    QString SpeedText() const;
    int Progress() const;
    bool IsClosed() const { return m_bClosed; }
    CMyButton* StopButton() const { return m_btnStop; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetTimer(UINT_PTR id, UINT ms);
    void KillTimer(UINT_PTR id);
    void KillAllTimers();
    void ShowName(const std::string& name);
    void ShowSizes(std::int64_t done, std::int64_t total);
    void PollFex();
    void PollSession();
    void PollEngine();
    void PollMode();
    void FinishDirect(bool success);
    void ShowFailure(IChatFileTransfers* transfers);
    void EndStacked(int code);
    void StopFex();
    bool Sending() const { return m_nDirection == 1; }

    CFilePage* m_pFilePage;
    std::uint32_t m_nFirstId = 0;
    std::uint32_t m_nPeerUid = 0;
    std::uint32_t m_nSerial = 0;
    int m_nDirection = 1;
    std::string m_strPath;  // GBK
    std::int64_t m_nLength = 0;
    std::string m_strFileName; // GBK
    std::int64_t m_nStartOffset = 0;
    DirectTransferSession* m_pSession = nullptr;
    int m_bStarted = 0;
    // "Trying the direct road" was told; the road it ends on is told next.
    int m_bTryingDirectShown = 0;
    // The bytes done when the direct road was first tried (a continued file starts above 0).
    std::int64_t m_nDirectFirstDone = 0;
    bool m_bClosed = false;
    bool m_bFex = false;

    QLineEdit* m_editName;
    QLabel* m_stcSizes;
    QLabel* m_stcSpeed;
    CPercentProgressCtrl* m_progress;
    CMyButton* m_btnStop;
    CWindowRegistration m_registration{*this, *this};
};
