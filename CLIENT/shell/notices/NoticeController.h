#pragma once

#include "FriendNoticeHooks.h"
#include "KeyedPtrList.h"
#include "SystemNotices.h"
#include "WinTypes.h"

#include <QPointer>

#include <cstdint>
#include <functional>

class CAddFriendNoticeDlg;
class CNoticeRecordDlg;
class CSmsRecvDlg;
class CSystemNoticeDlg;
class CUserLists;
class IMessageWindows;
class INotifyPopup;
class IWaitingItems;
class QDialog;
class QWidget;
struct HistoryPeople;
struct WaitingItem;

// Notice windows of the main window and the message history backup. Viewers of a notice message or of
// stored texts (GBK) and received-SMS windows, any number, each under a key of its own among the message
// windows; the one notice record window; one friend notice per uid. Each is raised and focused; null when it
// could not be made.
class CNoticeController final : public ISystemNotices {
public:
    // mainGone tells whether the main window is on its way out; every friend notice gets friendNotices.
    CNoticeController(const CUserLists& users, IMessageWindows& windows, IWaitingItems& waiting, INotifyPopup& popup,
                      std::function<bool()> mainGone, FriendNoticeHooks friendNotices);
    ~CNoticeController();
    CNoticeController(const CNoticeController&) = delete;
    CNoticeController& operator=(const CNoticeController&) = delete;

    CSystemNoticeDlg* OpenNoticeRecord(const char* message);
    CSystemNoticeDlg* OpenNoticeText(const char* timeText, const char* content);
    CSystemNoticeDlg* MakeNoticeViewer();
    CSmsRecvDlg* OpenSmsRecvWindow(const WaitingItem* item);
    CNoticeRecordDlg* OpenNoticeList();
    CNoticeRecordDlg* NoticeListWindow() const;
    // The notice record window has no parent: it ends with the main window, which closes it here, or at the
    // latest with this controller.
    void CloseNoticeList();
    CAddFriendNoticeDlg* OpenAddFriendNotice(int kind, std::uint32_t uid, const char* text);
    CAddFriendNoticeDlg* FindAddFriendNotice(std::uint32_t uid) const;
    // The windows leave their lists as they close.
    void ForgetNoticeWindow(std::uint32_t uid);
    void ForgetNoticeRecordWindow(CNoticeRecordDlg* window);
    // The friend notices, one per uid.
    KeyedPtrList<QWidget>& Windows() { return m_windows; }

    // ISystemNotices
    void QueueSystemNotice(const char* message, const char* content) override;
    std::uint32_t NextNoticeKey() override { return m_noticeCounter++; }

    // The message history backup: offered, as a chat window closes, when the record file has grown to the
    // limit; 0 when the file cannot be read. The worker gets the names as now.
    BOOL OpenHistoryBackup();
    void OnChatWindowClosed();
    HistoryPeople HistoryPeopleNow() const;
    QDialog* HistoryBackupWindow() const { return m_historyBackup; }

private:
    bool MainGone() const { return m_mainGone && m_mainGone(); }

    const CUserLists& m_users;
    IMessageWindows& m_msgWindows;
    IWaitingItems& m_waiting;
    INotifyPopup& m_popup;
    std::function<bool()> m_mainGone;
    FriendNoticeHooks m_friendNotices;
    KeyedPtrList<QWidget> m_windows;
    QPointer<CNoticeRecordDlg> m_noticeList;
    QDialog* m_historyBackup = nullptr;
    std::uint32_t m_noticeCounter = 0;
};

// The popup text of a system message: the content when it has at most 20 bytes, else its first 19
// bytes (20 when a two-byte character starts at the last one) and "...".
QString SystemNoticeText(const char* content);
