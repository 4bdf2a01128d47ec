#include "UserCardController.h"

#include "UserCardDlg.h"
#include "UserLists.h"
#include "UserRecord.h"

#include <QScreen>
#include <QWidget>

#include <utility>

namespace {

// Where the card stands below the main window's top when it is not opened at a clicked item.
constexpr int kCardTopOffset = 60;
// How far a card opened from a tree takes the main window's left edge inward.
constexpr int kTreeCardInset = 38;
constexpr int kCardOverlap = 3;

} // namespace

CUserCardController::CUserCardController(QWidget& window, CUserLists& users, UserCardHooks hooks)
    : m_window(window), m_users(users), m_hooks(std::move(hooks))
{
}

void CUserCardController::Show(int mode, const UserRecord* user, std::uint32_t majorId, std::uint32_t minorId)
{
    if (!user)
        return;
    if (!m_card) {
        auto* card = new CUserCardDlg;
        if (!card->CreateBeside(&m_window, this)) {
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
    m_offsetY = screenY - m_window.geometry().top();
    m_leftInset = kTreeCardInset;
    Place();
}

void CUserCardController::ShowOwn()
{
    // The own record is the signed-in user's, whether or not the server's details have come.
    m_users.m_ownUser.uid = m_users.LoginUid();
    Show(CUserCardDlg::kOwnCard, m_users.m_pOwnUser, 0, 0);
}

void CUserCardController::Place()
{
    if (!m_card || !m_window.screen())
        return;
    const QRect main = m_window.geometry();
    const QRect area = m_window.screen()->availableGeometry();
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
    if (uid == m_users.LoginUid())
        return m_users.m_pOwnUser;
    // Members met in groups are kept with the other users until the group library answers for them.
    if (majorId != 0 || minorId != 0)
        return m_users.FindUserAnyList(uid);
    if (UserRecord* listed = m_users.FindUser(uid))
        return listed;
    return m_users.FindUserAnyList(uid);
}

UserRecord* CUserCardController::OwnRecord() const
{
    return m_users.m_pOwnUser;
}

const CPortraitManager* CUserCardController::Portraits() const
{
    return m_hooks.portraits();
}

void CUserCardController::ChooseOwnPortrait()
{
    m_hooks.chooseOwnPortrait();
}

void CUserCardController::SignatureEdited(const std::string& text)
{
    SetRecordText(m_users.m_ownUser.signContent, text);
}

void CUserCardController::SignatureStored()
{
    m_hooks.signatureStored();
}

void CUserCardController::OpenDetails(UserRecord* user)
{
    m_hooks.openDetails(user);
}

std::string CUserCardController::QueryShop(std::uint32_t uid)
{
    return m_hooks.queryShop(uid);
}

void CUserCardController::ApplyOwnDisplayName(const char* name)
{
    m_hooks.applyOwnDisplayName(name);
}
