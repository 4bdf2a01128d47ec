/*
 * Serves as the find wizard's host without the main window. Requests from the sheet go out to the
 * contact adder, the detail windows or the global request functions, while rows are kept in the
 * shared user lists. Server answers are passed to the sheet's pages, and ignored while m_sheet is
 * null.
 */
#include "SearchController.h"

#include "ContactRequests.h"
#include "ContactAdder.h"
#include "MainRequests.h"
#include "SearchAddDlg.h"
#include "SearchResultDlg.h"
#include "SearchSheet.h"
#include "UserDetailWindows.h"
#include "UserLists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The three collaborators are held by reference and must outlive the controller.
CSearchController::CSearchController(CUserLists& users, IContactAdder& contacts, IUserDetailWindows& details)
    : m_users(users), m_contacts(contacts), m_details(details)
{
}

std::uint32_t CSearchController::LoginUid() const
{
    return m_users.LoginUid();
}

bool CSearchController::IsContact(std::uint32_t uid) const
{
    return m_users.FindContact(uid) != nullptr;
}

int CSearchController::SendQuery(const char* key, const char* value, std::int32_t serial)
{
    // The global function is named with ::, since the plain name would find this method and
    // recurse.
    return ::SendQuery(key, value, serial);
}

const UserList& CSearchController::SearchResults() const
{
    return m_users.m_listSearchResults;
}

void CSearchController::ClearSearchResults()
{
    FreeUserList(&m_users.m_listSearchResults);
}

int CSearchController::RequestSearchDetails(std::uint32_t uid)
{
    return MainRequests().SendInfoRequest(uid, INFO_KIND_SEE);
}

void CSearchController::OpenUserDetails(const UserRecord& record)
{
    m_details.ViewUserDetails(record);
}

int CSearchController::AddContact(std::uint32_t uid)
{
    return m_contacts.AddContact(uid, ADD_KIND_QUERY);
}

int CSearchController::SendVerification(std::uint32_t uid, const char* text)
{
    return m_contacts.SendVerification(uid, text);
}

void CSearchController::SearchSheetClosed()
{
    // Forgets the sheet without deleting it, so that later answers are dropped and the next open
    // makes a new one.
    m_sheet = nullptr;
}

CSearchSheet* CSearchController::OpenSearchSheet()
{
    if (m_sheet) {
        m_sheet->showNormal();
        m_sheet->raise();
        m_sheet->activateWindow();
        return m_sheet;
    }
    // The sheet gets this controller as its host and reports its closing through
    // SearchSheetClosed.
    m_sheet = new CSearchSheet(*this);
    m_sheet->show();
    return m_sheet;
}

CSearchSheet* CSearchController::SearchSheet() const
{
    return m_sheet;
}

bool CSearchController::TakesSearchRow(std::int32_t serial) const
{
    // Rows are filtered by serial only while a sheet is open; otherwise all are taken.
    return !m_sheet || serial == m_sheet->QuerySerial();
}

// Reads the serial behind a four-character prefix of tid, so "abcd205" gives 205. Text that is no
// number, or a tid with nothing after the prefix, gives 0.
void CSearchController::OnSearchAnswer(const char* tid, bool answered)
{
    if (!m_sheet)
        return;
    // Rows of an older query never reach the page.
    const std::int32_t serial = static_cast<std::int32_t>(std::atol(tid + std::min<std::size_t>(std::strlen(tid), 4)));
    // An outdated answer has the rows freed and then continues to ShowResults with an empty list;
    // a failed one ends with ShowNoResults.
    if (!answered || serial != m_sheet->QuerySerial()) {
        FreeUserList(&m_users.m_listSearchResults);
        if (!answered) {
            m_sheet->ResultPage()->ShowNoResults();
            return;
        }
    }
    m_sheet->ResultPage()->ShowResults();
}

// Adds started elsewhere carry another kind in tid and must not change the wizard's page. The page
// itself also drops a code it is not waiting for.
void CSearchController::OnSearchAddAnswer(const char* tid, int code)
{
    // "add_" + the kind's three letters + the uid: only the wizard's own kind is its business.
    if (m_sheet && std::strncmp(tid, "add_q", 5) == 0)
        m_sheet->AddPage()->OnAddResult(code);
}

void CSearchController::OnSearchDetails(const UserRecord& details)
{
    if (m_sheet)
        m_sheet->ResultPage()->ShowUserDetails(details);
}
