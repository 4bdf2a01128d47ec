/*
 * Handles the control records that one user sends another by way of the server: media checks, chat
 * window states, the exchange of signatures, and commands passed on to the discussion and SMS
 * controllers. OnPeerControl picks the handler by the command text and returns its result. What a
 * peer tells about itself lands in its UserRecord, where later code reads it; a signature is also
 * written to the local user store and then handed to the group entries.
 */
#include "ChatDlg.h"
#include "ChatOutbox.h"
#include "ContactTreeCtrl.h"
#include "DiscussController.h"
#include "DisplayNameController.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "PeerEventController.h"
#include "PresenceStatus.h"
#include "RelayedRequests.h"
#include "SessionState.h"
#include "SmsController.h"
#include "UserSettings.h"
#include "VorgrpApi.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcPeerControl, "vorlan.main.peercontrol")

namespace {

// The chat window states a peer tells; anything else is no state.
bool IsWindowState(const char* state)
{
    for (const char* known : {"open", "close", "typing", "stop"}) {
        if (std::strcmp(state, known) == 0)
            return true;
    }
    return false;
}

} // namespace

int CMainDlg::OnPeerControl(const PeerControlRecord& record)
{
    if (std::strcmp(record.cmd, "chkalive") == 0)
        return OnRelayedCheckAlive(record);
    if (std::strcmp(record.cmd, "typestat") == 0) {
        OnPeerWindowState(record.src, record.state);
        return 1;
    }
    if (std::strcmp(record.cmd, "pvtsign") == 0)
        return OnPrivateSign(record);
    if (std::strcmp(record.cmd, "NMT") == 0)
        return m_ctl.discussions->OnCommand(record);
    if (std::strcmp(record.cmd, "sms") == 0)
        return m_ctl.sms->OnSmsResult(record);
    qCInfo(lcPeerControl) << "relayed control" << record.cmd << "from" << record.src << "has no handler here";
    return 1;
}

int CMainDlg::OnRelayedCheckAlive(const PeerControlRecord& record)
{
    // The server vouches for src; a check naming someone else in its text is not src's to make.
    const char* text = record.text;
    // The uid is parsed from offset 12, so a text of 12 characters would leave only the terminator
    // to read; 13 is the least that holds a digit. strtoul stops at the first character that is no
    // digit and gives 0 when there is none, which matches no src but 0.
    if (std::strlen(text) < 13 || std::strtoul(text + 12, nullptr, 10) != record.src) {
        qCWarning(lcPeerControl) << "media check" << text << "of" << record.src << "names another user; dropped";
        return 0;
    }
    return m_ctl.peerEvents->OnCheckAlive(text);
}

void CMainDlg::OnPeerWindowState(std::uint32_t uid, const char* state)
{
    if (!IsWindowState(state)) {
        qCWarning(lcPeerControl) << "window state" << state << "of" << uid << "dropped";
        return;
    }
    UserRecord* user = FindUser(uid);
    // "open" only says that the peer's chat window is up, so that typing notices are worth sending.
    if (std::strcmp(state, "open") == 0) {
        if (user)
            user->acceptsTypingNotice = 1;
        return;
    }
    // A close does not return here: after switching the notices off it is passed to an open chat
    // window, as "typing" and "stop" are.
    if (std::strcmp(state, "close") == 0 && user)
        user->acceptsTypingNotice = 0;
    if (CChatDlg* chat = FindChatWindow(uid))
        chat->OnPeerTyping(state);
}

int CMainDlg::OnPrivateSign(const PeerControlRecord& record)
{
    // "back" brings the peer's signature, "go" asks for the own one.
    if (std::strcmp(record.state, "back") == 0)
        return StorePeerSignature(record);
    if (std::strcmp(record.state, "go") != 0) {
        qCWarning(lcPeerControl) << "signature message" << record.state << "of" << record.src << "dropped";
        return 1;
    }
    // Asking for the signature means the peer's chat window is open.
    if (UserRecord* user = FindUser(record.src))
        user->acceptsTypingNotice = 1;
    // Answers the peer in kind, and only while a chat window for it is open here.
    if (CChatDlg* chat = FindChatWindow(record.src))
        chat->Outbox().SendTypingState("open");
    SendSignatureAnswer(record.src, m_ownUser.signName, m_ownUser.signContent,
                        record.getver == 1 ? g_szClientVersion : nullptr);
    return 1;
}

int CMainDlg::StorePeerSignature(const PeerControlRecord& record)
{
    UserRecord* user = FindUser(record.src);
    if (!user)
        return 1;
    // A peer without a signature name is shown by its nick.
    SetRecordText(user->signName, record.text[0] ? std::string_view(record.text) : std::string_view(user->nick));
    // An answer without a version keeps the one known from before.
    if (record.version[0])
        SetRecordText(user->clientVersion, record.version);
    // Cut on a character bound: half a two-byte character would end the stored text in garbage.
    SetRecordText(user->signContent, record.content);
    m_ctl.displayNames->ShowUserSignName(*user);
    // The record and the display already hold the new signature, so a failure from here on loses
    // only the stored copy and the update of the group entries.
    if (!OpenUserStore(g_dwLoginUid))
        return 0;
    const bool saved = SaveSignName(record.src, user->signName) && SaveSignContent(record.src, user->signContent);
    // CloseUserStore stands first in the test so that the store is closed even when a save failed.
    if (!CloseUserStore(g_dwLoginUid) || !saved) {
        qCWarning(lcPeerControl) << "signature of" << record.src << "not stored";
        return 0;
    }
    if (ClusterManager* manager = m_pGroups->Manager(); manager && m_pGroups->Entries())
        m_pGroups->Entries()->ClusterManager_UpdateMemberSignature(manager, record.src, user->signName,
                                                                   user->signContent);
    return 1;
}
