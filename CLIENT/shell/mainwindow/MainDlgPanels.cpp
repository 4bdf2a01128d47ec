#include "MainDlg.h"

#include "ChatDlg.h"
#include "ChatSubPage.h"
#include "GbkText.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "MainHeadPanel.h"
#include "PortraitManager.h"
#include "PresenceStatus.h"
#include "SessionState.h"
#include "UserCardDlg.h"
#include "UserSettings.h"
#include "VorgrpApi.h"

#include <cstring>

void CMainDlg::DeletePortraitManager()
{
    m_pPortraitManager.reset();
}

void CMainDlg::CreatePortraitManager()
{
    if (!g_ClientSettings.bCardOptionA || m_pPortraitManager)
        return;
    m_pPortraitManager = std::make_unique<CPortraitManager>(g_dwLoginUid);
    m_pPortraitManager->SetHost(&m_portraitHost);
    m_pPortraitManager->LoadOwnPortrait();
    if (m_pHeadPanel)
        m_pHeadPanel->PortraitWindow().SetPicture(m_pPortraitManager->OwnPortraitPath());
}

int CMainDlg::OnPortraitMessage(const char* msg)
{
    if (!msg || !m_pPortraitManager)
        return 0;
    char subcmd[8] = {};
    if (CommandMessageGetField(msg, "subcmd", subcmd, sizeof subcmd) != 1)
        return 0;
    if (std::strcmp(subcmd, "GET") == 0)
        m_pPortraitManager->OnPortraitGet(msg);
    else if (std::strcmp(subcmd, "PUT") == 0)
        m_pPortraitManager->OnPortraitPut(msg);
    return 1;
}

void CMainDlg::RefreshUserPortrait(std::uint32_t uid, const QString& path)
{
    if (CUserCardDlg* card = UserCard(); card && card->ShownUid() == uid)
        card->SetPortrait(path);
    if (CChatDlg* chat = FindChatWindow(uid))
        chat->SetPeerPortrait(path);
}

void CMainDlg::ShowPeerPortrait(CChatDlg& chat, std::uint32_t uid)
{
    if (!m_pPortraitManager)
        return;
    chat.SetOwnPortrait(m_pPortraitManager->OwnPortraitPath());
    chat.SetPeerPortrait(m_pPortraitManager->GetContactPortrait(uid));
}

void CMainDlg::RefreshOwnPortrait()
{
    if (!m_pPortraitManager)
        return;
    const QString& path = m_pPortraitManager->OwnPortraitPath();
    for (const auto& entry : m_msgWindows) {
        auto* chat = entry.kind == kKeyedKindChat ? qobject_cast<CChatDlg*>(entry.window) : nullptr;
        if (chat && chat->SidePage())
            chat->SidePage()->SetOwnPortrait(QStringToGbk(path).c_str());
    }
    if (CUserCardDlg* card = UserCard(); card && card->ShowsSignedInUser())
        card->SetPortrait(path);
}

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
