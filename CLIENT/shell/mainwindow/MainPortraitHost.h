/*
 * Declares the adapter through which the portrait exchange reaches the main window, the server
 * connection and the relay settings.
 */
#pragma once

#include "PortraitHost.h"

class CMainDlg;

// The main window as the portrait exchange sees it.
class CMainPortraitHost final : public IPortraitHost {
public:
    // Keeps a reference, so the window must outlive this object.
    explicit CMainPortraitHost(CMainDlg& main) : m_main(main) {}

    bool IsLoggedIn() const override;
    bool KnowsUser(std::uint32_t uid) const override;
    int SendToServer(const char* text) override;
    std::string RelayHost() const override;
    int RelayPort() const override;
    void RefreshUserPortrait(std::uint32_t uid, const QString& path) override;

private:
    CMainDlg& m_main;
};
