/*
 * Adapts the main window to the interface the find-user wizard calls, so the wizard needs no
 * knowledge of CMainDlg. It keeps no state but a reference.
 */
#pragma once

#include "SearchHost.h"

class CMainDlg;

// The main window as the find-user wizard sees it.
class CMainSearchHost final : public ISearchHost {
public:
    // The main window is held by reference and must outlive this object.
    explicit CMainSearchHost(CMainDlg& main) : m_main(main) {}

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
    CMainDlg& m_main;
};
