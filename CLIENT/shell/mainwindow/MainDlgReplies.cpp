/*
 * Opens the quick reply window, one at a time, and the modal audio dialog, whose echo cancelling
 * mode is put in the client settings, stored for the signed-in user and passed to the peer
 * services.
 */
#include "AudioModeDlg.h"
#include "ClientSettings.h"
#include "MainDlg.h"
#include "QuickReplyDlg.h"
#include "UserSettings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMainReplies, "vorlan.main.replies")

void CMainDlg::OpenQuickReplySettings()
{
    if (m_pQuickReplyDlg) {
        m_pQuickReplyDlg->showNormal();
        m_pQuickReplyDlg->raise();
        m_pQuickReplyDlg->activateWindow();
        return;
    }
    // A top-level window of its own, like the chat windows: it deletes itself once closed.
    auto* window = new CQuickReplyDlg(nullptr);
    m_pQuickReplyDlg = window;
    window->show();
}

void CMainDlg::OpenAudioSettings(QWidget* parent)
{
    CAudioModeDlg dialog(g_ClientSettings.bEchoCancel, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    g_ClientSettings.bEchoCancel = dialog.Mode();
    // Without a login there is no user to store the mode for; it still takes effect until the
    // program ends.
    if (g_dwLoginUid == 0 || !SetBoolParam(g_dwLoginUid, "audio_set_AEC", dialog.Mode()))
        qCWarning(lcMainReplies) << "the audio mode was not stored";
    Peers().SetEchoCancel(dialog.Mode() != 0);
}
