/*
 * Carries a changed signature to the header panel and the group member lists, and opens the
 * chooser for the user's own portrait; a missing panel or group manager is skipped.
 */
#include "MainDlg.h"

#include "ClientSettings.h"
#include "ContactsArea.h"
#include "MainHeadPanel.h"
#include "UserSettings.h"
#include "VorgrpApi.h"

void CMainDlg::ApplySignature()
{
    // The nickname fills an empty name before anything is shown or passed on, so the header and
    // the groups get the same text.
    if (RecordText(g_Settings.szSignName).empty())
        SetRecordText(g_Settings.szSignName, RecordText(m_ownUser.nick));
    if (m_ctl.contactsArea->HeadPanel()) {
        m_ctl.contactsArea->HeadPanel()->SetNameText(RecordText(g_Settings.szSignName));
        m_ctl.contactsArea->HeadPanel()->SetSignText();
    }
    CopySignTexts();
    if (ClusterManager* manager = m_pGroups->Manager(); manager && m_pGroups->Entries())
        m_pGroups->Entries()->ClusterManager_UpdateMemberSignature(manager, g_dwLoginUid, g_Settings.szSignName,
                                                                   g_Settings.szSignText);
}

void CMainDlg::SetHeaderPortrait(QWidget* parent)
{
    if (m_ctl.contactsArea->HeadPanel())
        m_ctl.contactsArea->HeadPanel()->PortraitWindow().ChooseOwnPortrait(parent);
}
