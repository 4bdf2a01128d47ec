#pragma once

#include "SearchHost.h"

#include <QPointer>

#include <cstdint>

class CUserLists;
class IContactAdder;
class IUserDetailWindows;
class CSearchSheet;
struct UserRecord;

// The find-user wizard of the main window: one at a time, raised when open. The wizard reaches the program
// through this controller.
class CSearchController final : public ISearchHost {
public:
    CSearchController(CUserLists& users, IContactAdder& contacts, IUserDetailWindows& details);

    CSearchSheet* OpenSearchSheet();
    CSearchSheet* SearchSheet() const;
    // Whether a search row of that query serial belongs to the open wizard's current query.
    bool TakesSearchRow(std::int32_t serial) const;
    // The end of a search answer ("qry" acknowledged, or refused when answered is false).
    void OnSearchAnswer(const char* tid, bool answered);
    // The server's answer to an add request; the wizard takes those it sent.
    void OnSearchAddAnswer(const char* tid, int code);
    // Details asked for from the result page.
    void OnSearchDetails(const UserRecord& details);

    std::uint32_t LoginUid() const override;
    bool IsContact(std::uint32_t uid) const override;
    int SendQuery(const char* key, const char* value, std::int32_t serial) override;
    const UserList& SearchResults() const override;
    void ClearSearchResults() override;
    int RequestSearchDetails(std::uint32_t uid) override;
    void OpenUserDetails(const UserRecord& record) override;
    int AddContact(std::uint32_t uid) override;
    int SendVerification(std::uint32_t uid, const char* text) override;
    void SearchSheetClosed() override;

private:
    CUserLists& m_users;
    IContactAdder& m_contacts;
    IUserDetailWindows& m_details;
    QPointer<CSearchSheet> m_sheet;
};
