#pragma once

#include "WinTypes.h"
#include "WindowReceiver.h"
#include "WindowTable.h"

#include <QDialog>

namespace avwizard {

// Sent by the enlarged view to its owner when the user leaves it.
inline constexpr UINT WM_VIDEO_ZOOM_CLOSED = 101035;

// The enlarged view of the decoded test picture: a borderless window the video engine draws into. A
// double-click, Enter, Esc or its end tell the owner (the wizard frame) with WM_VIDEO_ZOOM_CLOSED.
class VideoZoomDialog final : public QDialog, public IWindowReceiver {
public:
    VideoZoomDialog(QWidget* parent, HWND owner);
    ~VideoZoomDialog() override;

    HWND hwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

    void accept() override;
    void reject() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TellOwner();

    HWND m_owner;
    CWindowRegistration m_registration;
};

} // namespace avwizard
