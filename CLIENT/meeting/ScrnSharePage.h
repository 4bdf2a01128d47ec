#pragma once

#include "WindowTable.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class CScrnSharePage;

// What a screen page tells its conference window with WM_AVWND_NOTIFY: wParam 11 ready, 12 closing,
// 13 new size; valid during the call.
struct ScreenPageNotice {
    std::uint32_t uid = 0;
    RECT rect{};
    CScrnSharePage* page = nullptr;
};

constexpr WPARAM kScreenPageReady = 11;
constexpr WPARAM kScreenPageClosing = 12;
constexpr WPARAM kScreenPageResized = 13;

// The surface into which the screen share channel draws one member's screen (uid 0: the room's). The
// conference window registers it as the drawing target when told it is ready and follows its size.
class CScrnSharePage : public QWidget, public IWindowReceiver {
public:
    CScrnSharePage(QWidget* parent, HWND owner, std::uint32_t uid, const QString& title);

    // Tells the owner the page is ready, with the first rectangle {0, 0, 600, 400}.
    void InitPage();
    // Tells the owner the page closes; the owner then forgets it.
    void ClosePage();

    std::uint32_t Uid() const { return m_uid; }
    const QString& Title() const { return m_title; }
    const RECT& Rect() const { return m_rect; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Notify(WPARAM code);

    CWindowRegistration m_registration{*this, *this};
    const HWND m_owner;
    const std::uint32_t m_uid;
    const QString m_title;
    RECT m_rect{};
    bool m_ready = false;
    bool m_closed = false;
};
