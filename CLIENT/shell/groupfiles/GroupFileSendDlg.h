#pragma once

#include "ControlTimers.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>

class CGroupFileSender;
class CGroupFilePickPanel;
class CGroupFileSendPanel;
class CThemedButton;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct GroupFileRecord;
struct GroupFileTransfer;

// "文件群发": picks the recipients and the file, then sends it to them a few at a time and shows each
// recipient's transfer in a panel of its own.
class CGroupFileSendDlg : public QDialog {
    Q_OBJECT

public:
    enum : int { IDC_SEND = 1, IDC_CANCEL = 2, IDC_RECIPIENTS = 3000, IDC_LABEL = 3038, IDC_QUEUE = 3044 };
    enum : UINT { ID_CHECK_TO_MAX = 1124, ID_UNCHECK_ALL = 1125, ID_ADD = 1126, ID_REMOVE = 1127,
                  ID_DROP_FROM_QUEUE = 1134, ID_DETAILS = 1144, ID_QUEUE_DETAILS = 1145 };
    enum : UINT_PTR { TIMER_CHECK = 1 };
    enum State { kChoosing = 0, kSending = 1, kFinished = 2 };
    static constexpr UINT kCheckPeriod = 5000;

    explicit CGroupFileSendDlg(CGroupFileSender& sender);
    ~CGroupFileSendDlg() override;

    CGroupFileSender& Sender() const { return m_sender; }
    int State() const { return m_state; }
    QString LabelText() const;

    // The send command (button 1, Enter).
    void OnSend();
    // An answer or a recipient's cancel: 1 when it named one of this window's recipients.
    int OnAnswer(const GroupFileRecord& answer);
    // A recipient's panel ended (or the recipient left the queue): the counter moves and the next starts.
    void OnRecipientEnded(GroupFileTransfer& record);
    void SetQueueLabel(GroupFileTransfer& record, const QString& label);
    // Logout: every panel stops and says why.
    void OnOffline();
    // A command of the trees' menus.
    void OnTreeCommand(UINT id);

    QTreeWidget* RecipientTree() const { return m_recipients; }
    QTreeWidget* QueueTree() const { return m_queue; }
    CGroupFilePickPanel* PickPanel() const { return m_pick; }
    CThemedButton* SendButton() const { return m_send; }
    CThemedButton* CancelButton() const { return m_cancel; }
    CGroupFileSendPanel* PanelOf(const GroupFileTransfer& record) const;
    CGroupFileSendPanel* ShownPanel() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillRecipients();
    void OnTimer(UINT_PTR id);
    void CheckAnswerTimes();
    int CheckedCount() const;
    bool CheckItem(QTreeWidgetItem* item, bool checked);
    void OnRecipientChanged(QTreeWidgetItem* item);
    void OnRootClicked();
    void CheckToMaximum();
    void ShowLimitReached();
    void StartNext();
    void StartRecipient(GroupFileTransfer& record);
    void StartTransfer(GroupFileTransfer& record);
    void ShowPanel(CGroupFileSendPanel* panel);
    void ShowRecipientMenu(const QPoint& at);
    void ShowQueueMenu(const QPoint& at);
    void DropFromQueue(QTreeWidgetItem* item);
    void StopEveryone();
    void Finish();
    void LayOut();
    QTreeWidgetItem* QueueItemOf(const GroupFileTransfer& record) const;
    GroupFileTransfer* RecordOfItem(const QTreeWidgetItem* item) const;
    QString QueueText(const GroupFileTransfer& record, const QString& label) const;
    int StartedCount() const;
    int Maximum() const;

    CGroupFileSender& m_sender;
    CControlTimers m_timers;
    CGroupFilePickPanel* m_pick;
    QTreeWidget* m_recipients;
    QTreeWidget* m_queue;
    QTreeWidgetItem* m_recipientRoot = nullptr;
    QTreeWidgetItem* m_queueRoot = nullptr;
    QLabel* m_label;
    CThemedButton* m_send;
    CThemedButton* m_cancel;
    QPointer<CGroupFileSendPanel> m_shownPanel;
    QTreeWidgetItem* m_menuItem = nullptr;
    int m_state = kChoosing;
    bool m_changingChecks = false;
    std::size_t m_next = 0;
    int m_ended = 0;
    int m_total = 0;
};
