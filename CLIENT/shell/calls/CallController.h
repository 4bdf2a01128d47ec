#pragma once

#include <cstdint>

class CCallNewDlg;
class CCallPage;
class CMainDlg;
class QWidget;

// Call messages of the main window: the page of call records, which takes the contacts area's place, and the
// compose and viewer windows, listed among the message windows under keys of their own.
class CCallController {
public:
    explicit CCallController(CMainDlg& main);

    void CreatePage();
    void PlacePage();
    // The page of call records takes the contacts area's place, or gives it back.
    void ShowPage(bool show);
    bool PageShown() const { return m_pageShown; }
    CCallPage* Page() const { return m_page; }
    // The compose window needs the group-send right; null when refused or not made.
    CCallNewDlg* OpenMsgWindow();
    // The viewer of a received (view 0) or sent (view 1) call record.
    QWidget* OpenMsgViewer(const char* record, int view);
    // The compose window prepared to answer a received call (view 0) or to send a sent one again (view 1).
    CCallNewDlg* OpenMsgCompose(const char* record, int view);
    // A call window that closes leaves the list of message windows.
    void ForgetWindow(std::uint32_t key);

private:
    // Registers a new call window under the key, shows and raises it.
    void RegisterWindow(QWidget& window, std::uint32_t key);

    CMainDlg& m_main;
    CCallPage* m_page = nullptr;
    bool m_pageShown = false;
};
