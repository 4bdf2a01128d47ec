/*
 * Offers the history backup after a chat window closes, if the setting is on and the user's record
 * file has reached the threshold. The names of the user and partners are copied into the dialog,
 * so the export does not need the live lists.
 */
#include "MainDlg.h"

#include "AppFolder.h"
#include "ClientSettings.h"
#include "HistoryBackupDlg.h"
#include "UserSettings.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHistory, "vorlan.main.history")

namespace {

std::vector<HistoryPartner> PartnersOf(const UserList& list)
{
    std::vector<HistoryPartner> partners;
    for (const auto& user : list) {
        // Empty list entries are skipped.
        if (user)
            partners.push_back({user->uid, GetUserDisplayName(user.get())});
    }
    return partners;
}

} // namespace

HistoryPeople CMainDlg::HistoryPeopleNow() const
{
    return {GetUserDisplayName(&m_ownUser), PartnersOf(m_listContacts), PartnersOf(m_listStrangers),
            PartnersOf(m_listBlack)};
}

void CMainDlg::OnChatWindowClosed()
{
    if (!g_Settings.bSaveMessages || m_bDestroyed)
        return;
    // Asked once the closing window is gone, never inside its destruction.
    QTimer::singleShot(0, this, [this] {
        // Checked again, because the main window may have begun to shut down since the timer was
        // set.
        if (!m_bDestroyed)
            OpenHistoryBackup();
    });
}

BOOL CMainDlg::OpenHistoryBackup()
{
    const QString path = QString::fromStdString(GetAppFolder()) + QStringLiteral("Users/%1/umsg.dat").arg(g_dwLoginUid);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    file.close();
    // exec() runs an event loop, so another closing chat window can lead here while the dialog is
    // open; the pointer prevents a second one. A file of 5242879 bytes is still too small, one of
    // 5242880 is enough.
    if (size < kHistoryBackupThreshold || m_pHistoryBackupDlg)
        return 1;
    CHistoryBackupDlg dialog(g_dwLoginUid, HistoryPeopleNow());
    dialog.m_strHistoryFile = path;
    m_pHistoryBackupDlg = &dialog;
    dialog.exec();
    m_pHistoryBackupDlg = nullptr;
    return 1;
}
