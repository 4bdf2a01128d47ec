#pragma once

#include <cstdint>
#include <functional>

class CCallNewDlg;
class CCallPage;
class CContactTreeHost;
class IMessageWindows;
class QWidget;

// Call messages of the main window: the page of call records, which takes the contacts area's place, and the
// compose and viewer windows, listed among the message windows under keys of their own.
class CCallController {
public:
    // What the controller reaches of the main window beyond its contacts and message windows.
    struct Hooks {
        // The top of the contact tree's place, which the page takes.
        std::function<int()> treeTop;
        // Shows the contacts area and the tree again, or hides them under the page.
        std::function<void(bool)> showContacts;
        // Whether the user may send to many; says why not when refused.
        std::function<bool()> groupSendRight;
    };

    // contacts: the lists and the tree whose pictures the page and the windows show; window holds the page.
    CCallController(const CContactTreeHost& contacts, IMessageWindows& windows, QWidget& window, Hooks hooks);

    const CContactTreeHost& Contacts() const { return m_contacts; }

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

    const CContactTreeHost& m_contacts;
    IMessageWindows& m_msgWindows;
    QWidget& m_window;
    Hooks m_hooks;
    CCallPage* m_page = nullptr;
    bool m_pageShown = false;
};
