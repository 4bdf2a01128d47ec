#pragma once

#include "ControlTimers.h"
#include "GroupFileProgress.h"

#include <QWidget>

class CGroupFileSendDlg;
class CThemedButton;
class CPercentProgressCtrl;
class QLabel;
struct GroupFileTransfer;

// One recipient's part of the group send window: what is happening with the file for that user, and the
// button that stops it.
class CGroupFileSendPanel : public QWidget {
    Q_OBJECT

public:
    enum : int {
        IDC_STATUS = 3012, IDC_PROGRESS = 3016, IDC_REMARK = 3008, IDC_RATE = 3024, IDC_PATH = 3025,
        IDC_RECIPIENT = 3026, IDC_STOP = 3027, IDC_TIME = 3028,
    };
    enum : UINT_PTR { TIMER_PROGRESS = 1, TIMER_END = 2 };
    static constexpr int kEnded = 3;

    CGroupFileSendPanel(CGroupFileSendDlg& window, GroupFileTransfer& record);
    ~CGroupFileSendPanel() override;

    GroupFileTransfer& Record() const { return m_record; }
    bool HasEnded() const { return m_state == kEnded; }
    QString StatusText() const;

    // The recipient said yes and the record's session is made: its states reach this panel from now on.
    void WatchSession();
    void ShowRefused();
    void ShowTimedOut();
    void ShowOffline();
    // The stop button: asks first, then withdraws the request or cancels the transfer.
    void OnStop();
    // Stops without asking (the window's stop-all).
    void StopQuietly();
    // A session state, on this thread.
    void OnSessionState(int code);

    CThemedButton* StopButton() const { return m_stop; }

private:
    void OnTimer(UINT_PTR id);
    void Withdraw();
    void CancelTransfer();
    void End(const QString& status, const QString& label);
    QString RecipientName() const;

    CGroupFileSendDlg& m_window;
    GroupFileTransfer& m_record;
    CControlTimers m_timers;
    CThemedButton* m_stop;
    CPercentProgressCtrl* m_progress;
    QLabel* m_status;
    QLabel* m_path;
    QLabel* m_remark;
    QLabel* m_rate;
    QLabel* m_recipient;
    QLabel* m_time;
    int m_state = 0;
    bool m_userStopped = false;
};
