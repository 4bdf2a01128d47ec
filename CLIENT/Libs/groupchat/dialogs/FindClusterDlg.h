#pragma once

#include "ClusterDialog.h"

#include <memory>
#include <vector>

class CFindClusterDlg;
class CSortListCtrl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ClusterPacket;
struct ClusterRecord;
struct ServerReplyRecord;

// Search modes of the conditions page.
enum FindMode : int { FIND_BY_NUMBER = 1, FIND_BY_KEYWORD = 2, FIND_BY_CREATOR = 3 };

// The first step: how to search and for what. The outstanding search is named by its tid and cancelled
// when the page shows again, when the results' wait ends and when the page goes.
class CFindConditionPage : public QWidget {
    Q_OBJECT

public:
    explicit CFindConditionPage(CFindClusterDlg& wizard);

    void SetMode(int mode);
    int Mode() const { return m_mode; }
    // Sends the search of the current mode; false (with a message) when the text does not make one.
    bool StartSearch();
    void CancelSearch();
    // Whether the answer belongs to the search outstanding now.
    bool IsCurrentSearch(const char* tid) const;
    const char* Tid() const { return m_tid; }

    QRadioButton* m_modeButtons[3];
    QLineEdit* m_edits[3];

private:
    QLineEdit* ModeEdit() const { return m_edits[m_mode - 1]; }
    bool Refuse(const QString& text);

    CFindClusterDlg& m_wizard;
    int m_mode = FIND_BY_KEYWORD;
    char m_tid[21] = {};
};

// The second step: the groups found, ten a page.
class CFindResultPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowsPerPage = 10;

    explicit CFindResultPage(CFindClusterDlg& wizard);

    void Clear(const QString& status);
    // The found group at that place of the wizard's list goes on the page when there is room.
    void AddRow(int index);
    // The index in the found list of the selected row; -1 without one.
    int SelectedIndex() const;
    void ShowCount();
    void NextPage();
    void PreviousPage();
    void ResetPaging();
    // A search result was appended to the found list at index.
    void OnSearchResult(int index);

    CSortListCtrl* m_list;
    QLabel* m_status;
    QLabel* m_hint;
    QPushButton* m_info;
    QPushButton* m_previous;
    QPushButton* m_next;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void InsertRow(int position, int index);

    CFindClusterDlg& m_wizard;
    // Index of the first group of the next page, of the last group before the current one; -1 for none.
    int m_nextStart = -1;
    int m_previousEnd = -1;
    int m_received = 0;
    bool m_morePages = false;
};

// The third step: asks the server whether the chosen group may be joined and joins it or sends the
// application.
class CJoinClusterPage : public QWidget {
    Q_OBJECT

public:
    explicit CJoinClusterPage(CFindClusterDlg& wizard);

    void Prepare(const ClusterRecord& group);
    void OnAccess(int security);
    void OnJoined();
    void OnJoinFailed(std::int32_t error);
    void OnTimeout();
    bool InApplyMode() const { return m_applyMode; }
    const ClusterRecord* Group() const { return m_group; }
    void Forget() { m_group = nullptr; }

    QGroupBox* m_groupBox;
    QGroupBox* m_waitBox;
    QLineEdit* m_code;
    QLineEdit* m_title;
    QLabel* m_status;
    QLabel* m_prompt;
    CClusterTextEdit* m_text;
    QPushButton* m_send;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetApplyControlsVisible(bool visible);
    void OnSend();

    CFindClusterDlg& m_wizard;
    const ClusterRecord* m_group = nullptr;
    bool m_applyMode = false;
};

// The find-group wizard: conditions, results, joining. The one open wizard is the manager's; every
// request it starts names it as the asking window.
class CFindClusterDlg final : public CClusterDialog {
    Q_OBJECT

public:
    enum TimerId : UINT_PTR { kModeTimer = 1, kResultTimer = 2, kJoinTimer = 3 };
    static constexpr UINT kResultWaitMs = 15111;
    static constexpr UINT kJoinWaitMs = 10000;

    explicit CFindClusterDlg(IClusterService& manager);
    ~CFindClusterDlg() override;

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    int Step() const { return m_step; }
    const std::vector<std::unique_ptr<ClusterRecord>>& Found() const { return m_found; }
    ClusterRecord* FoundAt(int index) const;
    // Enables the three buttons of the frame.
    void EnableButtons(bool next, bool back, bool cancel);
    void StartTimer(UINT_PTR id, UINT ms);
    void StopTimer(UINT_PTR id);
    void OnNext();
    void OnBack();
    // The information of the selected found group: the user's own group's sheet, else a view-only one.
    void ShowSelectedInfo();

    CFindConditionPage* m_conditions;
    CFindResultPage* m_results;
    CJoinClusterPage* m_join;
    QPushButton* m_nextButton;
    QPushButton* m_backButton;
    QPushButton* m_cancelButton;

protected:
    void OnEnter() override { OnNext(); }
    void OnDetach() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPage(QWidget* page);
    void FreeFound();
    void OnFoundGroup(const ClusterPacket& packet, bool counted);
    void OnSearchFailed(const ServerReplyRecord& reply);

    int m_step = 0;
    std::vector<std::unique_ptr<ClusterRecord>> m_found;
    QPixmap m_sidePicture;
};
