#include "ChatDlg.h"
#include "MainDlg.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcPeerControl, "vorlan.main.peercontrol")

int CMainDlg::OnPeerControl(const PeerControlRecord& record)
{
    if (std::strcmp(record.cmd, "typestat") == 0) {
        OnPeerWindowState(record.src, record.state);
        return 1;
    }
    qCInfo(lcPeerControl) << "relayed control" << record.cmd << "from" << record.src << "has no handler here";
    return 1;
}

void CMainDlg::OnPeerWindowState(std::uint32_t uid, const char* state)
{
    UserRecord* user = FindUser(uid);
    // "open" only says that the peer's chat window is up, so that typing notices are worth sending.
    if (std::strcmp(state, "open") == 0) {
        if (user)
            user->acceptsTypingNotice = 1;
        return;
    }
    if (std::strcmp(state, "close") == 0 && user)
        user->acceptsTypingNotice = 0;
    if (CChatDlg* chat = FindChatWindow(uid))
        chat->OnPeerTyping(state);
}
