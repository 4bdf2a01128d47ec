#pragma once

#include "DialogButtons.h"

#include <QDialog>

#include <cstdint>
#include <set>
#include <vector>

class CContactTreeHost;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct UserRecord;

// "选择呼叫接收人": the user picks contacts, optionally of one contact group, into a bounded list of
// chosen people. Modal; on OK Chosen() holds the uids in the chosen list's order.
class CRecipientChooserDlg : public QDialog {
    Q_OBJECT

public:
    enum : int {
        IDC_REMOVE_ALL = 1235,
        IDC_ADD_ALL = 1206,
        IDC_ADD = 1966,
        IDC_DETAILS = 1176,
        IDC_REMOVE = 1174,
        IDC_GROUP = 1035,
        IDC_CHOSEN = 1175,
        IDC_FRIENDS = 1173,
        IDC_LIMIT = 1515,
    };
    enum Mode { kModeCall = 0, kModeInvite = 1, kModeGroupInvite = 3 };
    static constexpr int kDefaultLimit = 30;
    // The group filter's entry for all contacts.
    static constexpr std::uint32_t kAllFriends = 200;

    CRecipientChooserDlg(const CContactTreeHost& contacts, QWidget* parent);

    void SetLimit(int limit) { m_nLimit = limit; }
    void SetMode(int mode) { m_nMode = mode; }
    // Users the lists leave out: those already in the group or discussion the chooser invites to.
    void SetExcluded(std::set<std::uint32_t> uids) { m_excluded = std::move(uids); }
    // Builds the lists and the label for the limit and mode set; exec() calls it.
    void OnInitDialog();
    int exec() override;

    const std::vector<std::uint32_t>& Chosen() const { return m_chosen; }
    QTreeWidget& Friends() const { return *m_friends; }
    QTreeWidget& ChosenList() const { return *m_chosenList; }
    QComboBox& GroupFilter() const { return *m_group; }
    QLabel& LimitLabel() const { return *m_limitLabel; }
    QPushButton* Button(int id) const;

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnGroupChanged(int index);
    void accept() override;

private:
    void FillFriends(std::uint32_t groupData);
    void AddFriendRow(const UserRecord& user);
    void AppendChosen(const UserRecord& user, const QString& text, int image);
    bool IsChosen(std::uint32_t uid) const;
    bool ChosenFull() const;
    void ShowFullMessage();
    int RowImage(const UserRecord& user, int highest, int fallback) const;
    QPushButton* AddButton(int id, const QString& text);

    const CContactTreeHost& m_contacts;
    QComboBox* m_group;
    QTreeWidget* m_friends;
    QTreeWidget* m_chosenList;
    QLabel* m_limitLabel;
    CDialogButtons m_buttons;
    std::vector<std::uint32_t> m_chosen;
    int m_nCurrentGroup = 0;
    int m_nLimit = kDefaultLimit;
    std::set<std::uint32_t> m_excluded;
    int m_nMode = kModeCall;
    bool m_bInitialised = false;
};

// "人数超过上限": more people than limit were chosen or typed.
void ShowTooManyRecipients(QWidget* parent, int limit);
