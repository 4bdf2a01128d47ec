/*
 * Hands out the window's two charge objects, which must already exist.
 */
#include "ChatDlg.h"

#include "ChatChargeLink.h"

CChatCharge& CChatDlg::PaidTutoring() const
{
    return *m_charge;
}

IChargeWindow& CChatDlg::ChargeWindow() const
{
    return *m_chargeLink;
}
