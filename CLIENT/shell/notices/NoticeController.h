#pragma once

#include "KeyedPtrList.h"
#include "WinTypes.h"

#include <QPointer>

#include <cstdint>

class CAddFriendNoticeDlg;
class CMainDlg;
class CNoticeRecordDlg;
class CSmsRecvDlg;
class CSystemNoticeDlg;
class QDialog;
class QWidget;
struct HistoryPeople;
struct WaitingItem;

// Notice windows of the main window and the message history backup. Viewers of a notice message or of
// stored texts (GBK) and received-SMS windows, any number, each under a key of its own among the message
// windows; the one notice record window; one friend notice per uid. Each is raised and focused; null when it
// could not be made.
class CNoticeController {
public:
    explicit CNoticeController(CMainDlg& main);

    CSystemNoticeDlg* OpenNoticeRecord(const char* message);
    CSystemNoticeDlg* OpenNoticeText(const char* timeText, const char* content);
    CSystemNoticeDlg* MakeNoticeViewer();
    CSmsRecvDlg* OpenSmsRecvWindow(const WaitingItem* item);
    CNoticeRecordDlg* OpenNoticeList();
    CNoticeRecordDlg* NoticeListWindow() const;
    // The notice record window has no parent: it ends with the main window, which closes it here.
    void CloseNoticeList();
    CAddFriendNoticeDlg* OpenAddFriendNotice(int kind, std::uint32_t uid, const char* text);
    CAddFriendNoticeDlg* FindAddFriendNotice(std::uint32_t uid) const;
    // The windows leave their lists as they close.
    void ForgetNoticeWindow(std::uint32_t uid);
    void ForgetNoticeRecordWindow(CNoticeRecordDlg* window);
    // The friend notices, one per uid.
    KeyedPtrList<QWidget>& Windows() { return m_windows; }

    // The message history backup: offered, as a chat window closes, when the record file has grown to the
    // limit; 0 when the file cannot be read. The worker gets the names as now.
    BOOL OpenHistoryBackup();
    void OnChatWindowClosed();
    HistoryPeople HistoryPeopleNow() const;
    QDialog* HistoryBackupWindow() const { return m_historyBackup; }

private:
    CMainDlg& m_main;
    KeyedPtrList<QWidget> m_windows;
    QPointer<CNoticeRecordDlg> m_noticeList;
    QDialog* m_historyBackup = nullptr;
};
