#include "MainDlg.h"

#include "AppFolder.h"
#include "ChatDlg.h"
#include "ChatNotify.h"
#include "ClusterManager.h"
#include "GbkText.h"
#include "PeerPictureQueue.h"
#include "ScreenCaptureCtrl.h"
#include "SessionState.h"
#include "UserSettings.h"

#include <string>

namespace {

// Uids below this are broadcast windows and group entries, which take no pictures.
constexpr std::uint32_t kFirstPictureUid = 1000;

CChatPictureQueue* ProgramPictureQueue()
{
    return dynamic_cast<CChatPictureQueue*>(ChatPictureQueue());
}

} // namespace

void CMainDlg::CreateScreenCapture()
{
    if (m_pScreenCapture)
        return;
    m_pScreenCapture = std::make_unique<CScreenCaptureCtrl>();
    // Without the picture queue the captures still go to the user's own cache folder, never elsewhere.
    const CChatPictureQueue* pictures = ProgramPictureQueue();
    const std::string folder = pictures && !pictures->ScreenCacheFolder().empty()
        ? pictures->ScreenCacheFolder()
        : Utf8ToGbk(GetAppPath("Users/" + std::to_string(g_dwLoginUid) + "/ScrCache/"));
    m_pScreenCapture->SetPictureFolder(folder);
    if (ClusterManager* manager = m_pGroups ? m_pGroups->Manager() : nullptr)
        manager->m_pScreenCapture = m_pScreenCapture.get();
}

void CMainDlg::DestroyScreenCapture()
{
    if (!m_pScreenCapture)
        return;
    if (ClusterManager* manager = m_pGroups ? m_pGroups->Manager() : nullptr)
        manager->m_pScreenCapture = nullptr;
    m_pScreenCapture.reset();
    if (g_bContactsLoaded) {
        if (CChatPictureQueue* pictures = ProgramPictureQueue())
            pictures->ClearScreenCache();
    }
}

void CMainDlg::StartScreenCapture()
{
    if (!m_pScreenCapture)
        return;
    m_pScreenCapture->SetTargetWindow(GetSafeHwnd());
    m_pScreenCapture->ShowCaptureDialog();
}

void CMainDlg::ForwardInsertPicture(WPARAM wParam, LPARAM lParam)
{
    for (const auto& entry : m_msgWindows) {
        auto* chat = qobject_cast<CChatDlg*>(entry.window);
        if (!chat || entry.key < kFirstPictureUid || chat->isMinimized())
            continue;
        SendMessage(chat->GetSafeHwnd(), WM_INSERT_PICTURE, wParam, lParam);
        return;
    }
}
