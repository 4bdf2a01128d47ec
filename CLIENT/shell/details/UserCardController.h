#pragma once

#include <QPointer>

#include <cstdint>

class CMainDlg;
class CUserCardDlg;
class QWidget;
struct UserRecord;

// The main window's user card: one card, made on demand and reused, standing beside the main window and
// following it when it moves. Show places it at the main window's top + 60; ShowAt at a screen height, for
// a user clicked in a tree.
class CUserCardController {
public:
    explicit CUserCardController(CMainDlg& main);

    void Show(int mode, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId);
    void ShowAt(QWidget* anchor, int screenY, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId);
    void ShowOwn();
    // Keeps the open card beside the main window.
    void Place();
    void Destroy();
    // The card tells that its window is closing.
    void OnCardGone(CUserCardDlg* card);
    CUserCardDlg* Card() const;
    // The card of uid, when that is the one shown.
    CUserCardDlg* CardOf(std::uint32_t uid) const;
    // The record a card shows, looked up anew: the own record, a listed user or a group member.
    UserRecord* FindUser(std::uint32_t uid, std::uint32_t majorId, std::uint32_t minorId) const;

private:
    CMainDlg& m_main;
    QPointer<CUserCardDlg> m_card;
    // The open card's height over the main window's top, which it keeps when the main window moves, and the
    // main window's left edge inset for a card opened from a tree.
    int m_offsetY = 0;
    int m_leftInset = 0;
};
