#pragma once

#include "ControlTimers.h"

#include <QDialog>

#include <cstdint>

class CGroupFileSender;
class CPercentProgressCtrl;
class CThemedButton;
class QCheckBox;
class QLabel;
struct GroupFileTransfer;

// "接收来自 ... 的文件 ...": one file another user sends to a group the user is in; accepting saves it
// where the user chooses, resuming a partial copy when asked to.
class CGroupFileRecvDlg : public QDialog {
    Q_OBJECT

public:
    enum : int {
        IDC_ACCEPT = 3007, IDC_REMARK = 3008, IDC_REFUSE = 3009, IDC_PROGRESS = 3010, IDC_STATUS = 3011,
        IDC_SAVE_PATH = 3005, IDC_OPEN_FOLDER = 3018, IDC_OPEN_FILE = 3019, IDC_TIME = 3020, IDC_CLOSE_WHEN_DONE = 3021,
        IDC_RATE = 3022, IDC_SENDER = 3035, IDC_DETAILS = 3045,
    };
    enum : UINT_PTR { TIMER_PROGRESS = 1, TIMER_CLOSE = 2, TIMER_END = 3 };
    enum State { kOffered = 1, kReceiving = 4, kEnded = 5 };

    CGroupFileRecvDlg(CGroupFileSender& sender, GroupFileTransfer& record);
    ~CGroupFileRecvDlg() override;

    int State() const { return m_state; }
    QString StatusText() const;
    QString SavedPath() const { return m_savedPath; }

    void OnAccept();
    void OnRefuse();
    void OnSenderGaveUp();
    void OnOffline();
    // The main window closes: a pending offer is refused, a running transfer cancelled.
    void AbandonTransfer();
    void OnSessionState(int code);

    CThemedButton* AcceptButton() const { return m_accept; }
    CThemedButton* RefuseButton() const { return m_refuse; }
    CThemedButton* OpenFileButton() const { return m_openFile; }
    CThemedButton* OpenFolderButton() const { return m_openFolder; }
    QCheckBox* CloseWhenDoneBox() const { return m_closeWhenDone; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The save path and resume offset the user chose; false when the user gave up.
    bool ChooseSavePath(QString& path, std::uint32_t& offset);
    void StartReceiving(const QString& path, std::uint32_t offset);
    void OnTimer(UINT_PTR id);
    void ForgetRecord();
    void EndWith(const QString& status);
    // Asks before ending a pending offer or a running transfer; false when the user keeps it.
    bool ConfirmEnd(const QString& offerQuestion);
    QString SenderName() const;

    CGroupFileSender& m_sender;
    GroupFileTransfer* m_record;
    std::uint32_t m_peerUid;
    std::uint32_t m_length;
    QString m_fileName;
    QString m_savedPath;
    CControlTimers m_timers;
    CThemedButton* m_details;
    CThemedButton* m_accept;
    CThemedButton* m_refuse;
    CThemedButton* m_openFolder;
    CThemedButton* m_openFile;
    CPercentProgressCtrl* m_progress;
    QCheckBox* m_closeWhenDone;
    QLabel* m_path;
    QLabel* m_status;
    QLabel* m_remark;
    QLabel* m_time;
    QLabel* m_rate;
    QLabel* m_senderText;
    int m_state = kOffered;
};
