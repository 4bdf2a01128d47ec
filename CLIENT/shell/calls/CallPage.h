#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class CCallController;
class CContactTreeHost;
class CSkinListCtrl;
class QPushButton;
class QTreeWidgetItem;
struct UserRecord;

// The main window's page of call messages: the received calls (folder 60) or the sent ones (folder 61)
// of the signed-in user, newest on top; it opens the viewers and the compose window and deletes records.
class CCallPage : public QWidget {
    Q_OBJECT

public:
    enum : int {
        IDC_GROUP_SEND = 1964,
        IDC_RECEIVED = 1206,
        IDC_SENT = 1287,
        IDC_LIST = 1179,
        ID_VIEW = 32837,
        ID_DELETE = 32838,
        ID_SWITCH = 32839,
        ID_DELETE_ALL = 32840,
        ID_ANSWER = 32841,
    };
    static constexpr int kColumns = 3;

    // contacts: the lists and the tree whose pictures the rows show; calls opens the windows of the commands.
    CCallPage(const CContactTreeHost& contacts, CCallController& calls, QWidget* parent);

    // Appends the records of folder 60 / 61; callers empty the list before.
    void LoadRecords();
    void LoadSentRecords();
    // A call that has just been stored under number: listed on top while the received calls are shown.
    void AddIncomingCall(const char* record, std::uint32_t number);
    void DeleteAllRows();
    // The rows read anew from the store, in the view shown.
    void Reload();

    int View() const { return m_nView; }
    CSkinListCtrl& List() const { return *m_list; }
    QPushButton* Button(int id) const;
    // The command of the list's menu or a button, as a click on it runs it.
    void OnCommand(int id);
    // The menu the list shows on a right click, filled for the current view and selection.
    void ShowContextMenu(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadFolder(std::uint32_t folder);
    void AddStoredRecord(std::uint32_t number, const char* record);
    void InsertRow(const QString& name, const UserRecord* user, const QString& subject, const QString& time,
                   std::uint32_t number);
    void SetView(int view);
    void SwitchView();
    std::optional<std::string> SelectedRecord() const;
    void OpenSelected();
    void AnswerSelected();
    void DeleteSelected();
    void DeleteAll();
    void SetFirstHeader(const QString& text);
    void FitColumns();
    std::uint32_t Folder() const;

    const CContactTreeHost& m_contacts;
    CCallController& m_calls;
    QPushButton* m_groupSend;
    QPushButton* m_received;
    QPushButton* m_sent;
    CSkinListCtrl* m_list;
    int m_nRows = 0;
    int m_nView = 0;
};
