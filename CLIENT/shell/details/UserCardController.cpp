#include "UserCardController.h"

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

CUserCardController::CUserCardController(CMainDlg& main) : m_main(main)
{
}

void CUserCardController::Show(int mode, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId)
{
    if (!user)
        return;
    if (!m_card) {
        auto* card = new CUserCardDlg;
        if (!card->CreateForMain(&m_main)) {
            delete card;
            return;
        }
        m_card = card;
    }
    CUserCardDlg& card = *m_card;
    card.SetEditMode(mode);
    card.SetShopLink(user);
    card.SetGroupIds(majorId, minorId);
    card.UpdateStatus();
    // A user who has gone from the lists closed the card.
    if (!m_card)
        return;
    m_offsetY = kCardTopOffset;
    m_leftInset = 0;
    Place();
    card.show();
    card.update();
}

// The card's place depends on the height alone; the anchor is the tree it was opened from.
void CUserCardController::ShowAt([[maybe_unused]] QWidget* anchor, int screenY, const UserRecord* user,
                                 std::uint32_t majorId, std::uint32_t minorId)
{
    Show(CUserCardDlg::kOtherCard, user, majorId, minorId);
    if (!m_card)
        return;
    m_offsetY = screenY - m_main.geometry().top();
    m_leftInset = kTreeCardInset;
    Place();
}

void CUserCardController::ShowOwn()
{
    // The own record is the signed-in user's, whether or not the server's details have come.
    m_main.m_ownUser.uid = m_main.LoginUid();
    Show(CUserCardDlg::kOwnCard, m_main.m_pOwnUser, 0, 0);
}

void CUserCardController::Place()
{
    if (!m_card || !m_main.screen())
        return;
    const QRect main = m_main.geometry();
    const QRect area = m_main.screen()->availableGeometry();
    const QSize card = m_card->size();
    int top = main.top() + m_offsetY;
    if (top + card.height() > area.bottom() + 1)
        top = area.bottom() + 1 - card.height();
    const int left = main.left() + m_leftInset;
    const int x = left - area.left() > card.width() ? left - card.width() : main.right() + 1 - kCardOverlap;
    m_card->move(x, top);
}

void CUserCardController::Destroy()
{
    if (m_card)
        m_card->close();
}

void CUserCardController::OnCardGone(CUserCardDlg* card)
{
    if (m_card == card)
        m_card = nullptr;
}

CUserCardDlg* CUserCardController::Card() const
{
    return m_card.data();
}

CUserCardDlg* CUserCardController::CardOf(std::uint32_t uid) const
{
    return m_card && m_card->ShownUid() == uid ? m_card.data() : nullptr;
}

UserRecord* CUserCardController::FindUser(std::uint32_t uid, std::uint32_t majorId, std::uint32_t minorId) const
{
    if (uid == m_main.LoginUid())
        return m_main.m_pOwnUser;
    // Members met in groups are kept with the other users until the group library answers for them.
    if (majorId != 0 || minorId != 0)
        return m_main.FindUserAnyList(uid);
    if (UserRecord* listed = m_main.FindUser(uid))
        return listed;
    return m_main.FindUserAnyList(uid);
}
