#include "MainDlg.h"

#include "UserCardDlg.h"

#include <QScreen>

namespace {

// Where the card stands below the main window's top when it is not opened at a clicked item.
constexpr int kCardTopOffset = 60;
// How far a card opened from a tree takes the main window's left edge inward.
constexpr int kTreeCardInset = 38;
constexpr int kCardOverlap = 3;

} // namespace

void CMainDlg::ShowUserCard(int mode, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId)
{
    if (!user)
        return;
    if (!m_userCard) {
        auto* card = new CUserCardDlg;
        if (!card->CreateForMain(this)) {
            delete card;
            return;
        }
        m_userCard = card;
    }
    CUserCardDlg& card = *m_userCard;
    card.SetEditMode(mode);
    card.SetShopLink(user);
    card.SetGroupIds(majorId, minorId);
    card.UpdateStatus();
    // A user who has gone from the lists closed the card.
    if (!m_userCard)
        return;
    m_nCardOffsetY = kCardTopOffset;
    m_nCardLeftInset = 0;
    PlaceUserCard();
    card.show();
    card.update();
}

// The card's place depends on the height alone; the anchor is the tree it was opened from.
void CMainDlg::ShowUserCardAt([[maybe_unused]] QWidget* anchor, int screenY, const UserRecord* user,
                              std::uint32_t majorId, std::uint32_t minorId)
{
    ShowUserCard(CUserCardDlg::kOtherCard, user, majorId, minorId);
    if (!m_userCard)
        return;
    m_nCardOffsetY = screenY - geometry().top();
    m_nCardLeftInset = kTreeCardInset;
    PlaceUserCard();
}

void CMainDlg::ShowOwnCard()
{
    // The own record is the signed-in user's, whether or not the server's details have come.
    m_ownUser.uid = LoginUid();
    ShowUserCard(CUserCardDlg::kOwnCard, m_pOwnUser, 0, 0);
}

void CMainDlg::PlaceUserCard()
{
    if (!m_userCard || !screen())
        return;
    const QRect main = geometry();
    const QRect area = screen()->availableGeometry();
    const QSize card = m_userCard->size();
    int top = main.top() + m_nCardOffsetY;
    if (top + card.height() > area.bottom() + 1)
        top = area.bottom() + 1 - card.height();
    const int left = main.left() + m_nCardLeftInset;
    const int x = left - area.left() > card.width() ? left - card.width() : main.right() + 1 - kCardOverlap;
    m_userCard->move(x, top);
}

CUserCardDlg* CMainDlg::UserCard() const
{
    return m_userCard.data();
}

void CMainDlg::DestroyUserCard()
{
    if (m_userCard)
        m_userCard->close();
}

void CMainDlg::OnUserCardGone(CUserCardDlg* card)
{
    if (m_userCard == card)
        m_userCard = nullptr;
}

UserRecord* CMainDlg::FindCardUser(std::uint32_t uid, std::uint32_t majorId, std::uint32_t minorId)
{
    if (uid == LoginUid())
        return m_pOwnUser;
    // Members met in groups are kept with the other users until the group library answers for them.
    if (majorId != 0 || minorId != 0)
        return FindUserAnyList(uid);
    if (UserRecord* listed = FindUser(uid))
        return listed;
    return FindUserAnyList(uid);
}
