/*
 * Links the find-user wizard with the main window in both directions. The wizard's requests go
 * through CMainSearchHost to the main window or the global request functions, and the server's
 * answers come back through the CMainDlg methods to the sheet's pages. m_searchSheet holds the one
 * open sheet; while it is null, answers are dropped.
 */
#include "ContactRequests.h"
#include "DetailsController.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MainSearchHost.h"
#include "SearchAddDlg.h"
#include "SearchResultDlg.h"
#include "SearchSheet.h"
#include "UserInfoDlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::uint32_t CMainSearchHost::LoginUid() const
{
    return m_main.LoginUid();
}

bool CMainSearchHost::IsContact(std::uint32_t uid) const
{
    return m_main.FindContact(uid) != nullptr;
}

int CMainSearchHost::SendQuery(const char* key, const char* value, std::int32_t serial)
{
    // The :: is needed: without it the method would call itself without end.
    return ::SendQuery(key, value, serial);
}

const UserList& CMainSearchHost::SearchResults() const
{
    // This is the main window's own list, not a copy, so ClearSearchResults empties what a holder
    // of the reference sees.
    return m_main.m_listSearchResults;
}

void CMainSearchHost::ClearSearchResults()
{
    FreeUserList(&m_main.m_listSearchResults);
}

int CMainSearchHost::RequestSearchDetails(std::uint32_t uid)
{
    return MainRequests().SendInfoRequest(uid, INFO_KIND_SEE);
}

void CMainSearchHost::OpenUserDetails(const UserRecord& record)
{
    m_main.Details().OpenUserWindow(&record, CUserInfoDlg::kView);
}

int CMainSearchHost::AddContact(std::uint32_t uid)
{
    return m_main.AddContact(uid, ADD_KIND_QUERY);
}

int CMainSearchHost::SendVerification(std::uint32_t uid, const char* text)
{
    return BuildAuthRequest(uid, "contact", "go", 0, text);
}

void CMainSearchHost::SearchSheetClosed()
{
    m_main.ForgetSearchSheet();
}

CSearchSheet* CMainDlg::OpenSearchSheet()
{
    // An open sheet is brought to the front, also from its minimized state, instead of making a
    // second one.
    if (m_searchSheet) {
        m_searchSheet->showNormal();
        m_searchSheet->raise();
        m_searchSheet->activateWindow();
        return m_searchSheet;
    }
    m_searchSheet = new CSearchSheet(m_searchHost);
    m_searchSheet->show();
    return m_searchSheet;
}

void CMainDlg::ForgetSearchSheet()
{
    // Only the pointer is cleared, nothing is deleted here. The next OpenSearchSheet then builds a
    // new sheet.
    m_searchSheet = nullptr;
}

CSearchSheet* CMainDlg::SearchSheet() const
{
    return m_searchSheet;
}

bool CMainDlg::TakesSearchRow(std::int32_t serial) const
{
    // With no sheet open there is no serial to compare, so every row is accepted.
    return !m_searchSheet || serial == m_searchSheet->QuerySerial();
}

// The query serial follows the first four characters of tid: "abcd17" gives 17. The offset is
// capped at the length, so a shorter tid such as "ab" reads as an empty string and gives 0. tid
// must not be null.
void CMainDlg::OnSearchAnswer(const char* tid, bool answered)
{
    if (!m_searchSheet)
        return;
    // Rows of an older query never reach the page.
    const std::int32_t serial = static_cast<std::int32_t>(std::atol(tid + std::min<std::size_t>(std::strlen(tid), 4)));
    // Both cases free the collected rows, but only a failed query stops here with the no-results
    // view.
    if (!answered || serial != m_searchSheet->QuerySerial()) {
        FreeUserList(&m_listSearchResults);
        if (!answered) {
            m_searchSheet->ResultPage()->ShowNoResults();
            return;
        }
    }
    m_searchSheet->ResultPage()->ShowResults();
}

void CMainDlg::OnSearchAddAnswer(const char* tid, int code)
{
    // "add_" + the kind's three letters + the uid: only the wizard's own kind is its business.
    if (m_searchSheet && std::strncmp(tid, "add_q", 5) == 0)
        m_searchSheet->AddPage()->OnAddResult(code);
}

void CMainDlg::OnSearchDetails(const UserRecord& details)
{
    if (m_searchSheet)
        m_searchSheet->ResultPage()->ShowUserDetails(details);
}
