#pragma once

#include "UserCardHost.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class CPortraitManager;
class CUserCardDlg;
class CUserLists;
class QWidget;
struct UserRecord;

// What the card asks of the windows around it, each when it needs it.
struct UserCardHooks {
    // The portraits, null while there are none.
    std::function<CPortraitManager*()> portraits;
    std::function<void()> chooseOwnPortrait;
    // The own signature was stored: the header shows it.
    std::function<void()> signatureStored;
    std::function<void(UserRecord*)> openDetails;
    std::function<std::string(std::uint32_t)> queryShop;
    std::function<void(const char*)> applyOwnDisplayName;
};

// The main window's user card: one card, made on demand and reused, standing beside the main window and
// following it when it moves. Show places it at the main window's top + 60; ShowAt at a screen height, for
// a user clicked in a tree. It is the host of every user card, the chat windows' too.
class CUserCardController final : public IUserCardHost {
public:
    CUserCardController(QWidget& window, CUserLists& users, UserCardHooks hooks);

    void Show(int mode, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId);
    void ShowAt(QWidget* anchor, int screenY, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId);
    void ShowOwn();
    // Keeps the open card beside the main window.
    void Place();
    void Destroy();
    CUserCardDlg* Card() const;
    // The card of uid, when that is the one shown.
    CUserCardDlg* CardOf(std::uint32_t uid) const;

    UserRecord* FindUser(std::uint32_t uid, std::uint32_t majorId, std::uint32_t minorId) const override;
    UserRecord* OwnRecord() const override;
    const CPortraitManager* Portraits() const override;
    void ChooseOwnPortrait() override;
    void SignatureEdited(const std::string& text) override;
    void SignatureStored() override;
    void OpenDetails(UserRecord* user) override;
    std::string QueryShop(std::uint32_t uid) override;
    void ApplyOwnDisplayName(const char* name) override;
    void OnCardGone(CUserCardDlg* card) override;

private:
    QWidget& m_window;
    CUserLists& m_users;
    UserCardHooks m_hooks;
    QPointer<CUserCardDlg> m_card;
    // The open card's height over the main window's top, which it keeps when the main window moves, and the
    // main window's left edge inset for a card opened from a tree.
    int m_offsetY = 0;
    int m_leftInset = 0;
};
