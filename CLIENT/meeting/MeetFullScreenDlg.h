#pragma once

#include "WindowTable.h"

#include <QDialog>

#include <cstdint>
#include <functional>

// One member's video over the whole screen. The conference window fills it; a double click, command 8 or
// its end gives the video back to the member's tile through the restore call, once.
class CMeetFullScreenDlg : public QDialog, public IWindowReceiver {
public:
    static constexpr UINT ID_RESTORE = 8;
    // The member, the tile's drawing window and rectangle that the video goes back to.
    using Restore = std::function<void(std::uint32_t uid, HWND window, const RECT& remoteRect)>;

    explicit CMeetFullScreenDlg(QWidget* parent, Restore restore);
    ~CMeetFullScreenDlg() override;
    CMeetFullScreenDlg(const CMeetFullScreenDlg&) = delete;
    CMeetFullScreenDlg& operator=(const CMeetFullScreenDlg&) = delete;

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    // Remembers where the member's video was drawn before it came here.
    void Remember(std::uint32_t uid, HWND window, const RECT& remoteRect);
    bool Holds() const { return m_holding; }
    std::uint32_t Uid() const { return m_uid; }
    // Hides the window and gives the video back.
    void GiveBack();

    void OnCommand(UINT id);
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR) override {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Restore m_restore;
    std::uint32_t m_uid = 0;
    HWND m_savedWindow = 0;
    RECT m_savedRect{};
    bool m_holding = false;
    CWindowRegistration m_registration{*this, *this};
};
