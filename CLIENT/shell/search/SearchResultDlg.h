#pragma once

#include "UserList.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <vector>

class CSearchSheet;
class CSortListCtrl;
class QLabel;
class QPushButton;

// The result page of the find wizard: ten users a page, pages already fetched shown again from the cache.
class CSearchResultDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPageSize = 10;
    static constexpr int kPageLimit = 100;

    explicit CSearchResultDlg(CSearchSheet& sheet, QWidget* parent = nullptr);

    // The page comes up: a search starts (or the next cached page shows).
    void OnSetActive();
    // The answer to the current query is complete: its rows become the next page.
    void ShowResults();
    // The query could not be answered: an empty page.
    void ShowNoResults();
    const UserRecord* GetSelectedUser() const;
    void ShowUserDetails(const UserRecord& record);
    // Back to the mode page: everything found is forgotten.
    void Reset();

    void OnNextPage();
    void OnPreviousPage();
    void OnDetails();

    int CurrentPage() const { return m_currentPage; }
    int PagesFetched() const { return m_pagesFetched; }
    bool AtEnd() const { return m_end; }
    std::size_t CachedCount() const { return m_cache.size(); }
    CSortListCtrl* List() const { return m_list; }
    QLabel* StatusLine() const { return m_status; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* DetailsButton() const { return m_details; }

private:
    void Search();
    void ShowPage(int page);
    void ShowPageText(int count);
    void AddRow(const UserRecord& record);

    CSearchSheet& m_sheet;
    CSortListCtrl* m_list;
    QLabel* m_status;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_details;
    UserList m_cache;
    // Where each fetched page starts in the cache, and where the last one ends.
    std::vector<std::size_t> m_pageStarts;
    int m_pagesFetched = 0;
    int m_currentPage = 0;
    std::uint32_t m_firstUid = 0;
    bool m_end = false;
};
