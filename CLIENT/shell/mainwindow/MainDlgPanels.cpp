#include "MainDlg.h"

#include "ClientSettings.h"
#include "MainHeadPanel.h"
#include "UserSettings.h"
#include "VorgrpApi.h"

void CMainDlg::CreateHeadPanel()
{
    if (m_pHeadPanel)
        return;
    m_pHeadPanel = new CMainHeadPanel;
    m_pHeadPanel->SetOwner(this);
    m_pHeadPanel->Create(this);
}

void CMainDlg::DestroyHeadPanel()
{
    delete m_pHeadPanel;
    m_pHeadPanel = nullptr;
}

void CMainDlg::ApplySignature()
{
    if (RecordText(g_Settings.szSignName).empty())
        SetRecordText(g_Settings.szSignName, RecordText(m_ownUser.nick));
    if (m_pHeadPanel) {
        m_pHeadPanel->SetNameText(RecordText(g_Settings.szSignName));
        m_pHeadPanel->SetSignText();
    }
    CopySignTexts();
    if (ClusterManager* manager = m_pGroups->Manager(); manager && m_pGroups->Entries())
        m_pGroups->Entries()->ClusterManager_UpdateMemberSignature(manager, g_dwLoginUid, g_Settings.szSignName,
                                                                   g_Settings.szSignText);
}

void CMainDlg::SetHeaderPortrait(QWidget* parent)
{
    if (m_pHeadPanel)
        m_pHeadPanel->PortraitWindow().ChooseOwnPortrait(parent);
}
