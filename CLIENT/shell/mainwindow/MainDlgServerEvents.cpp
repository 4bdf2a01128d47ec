/*
 * Routes the events of the server connection to the main window and its feature controllers.
 * OnServerMessage finds the row for an event code and calls its handler, mostly through
 * InvokeServerHandler, which turns the raw LPARAM into the argument type the handler declares.
 * Answers to earlier requests arrive in OnAck and OnNak, which find a second kind of row by the
 * prefix of the record's tid and otherwise try the conference requests. Waiting presence changes
 * are flushed before an event of another kind is handled, so the order of events is kept.
 */
#include "AddFriendNoticeDlg.h"
#include "CallDialDlg.h"
#include "ChatDlg.h"
#include "ChatWindowController.h"
#include "ClusterPacket.h"
#include "ContactListController.h"
#include "ConnectionKeeper.h"
#include "ContactRequests.h"
#include "DetailsController.h"
#include "DialPadController.h"
#include "DiscussController.h"
#include "DisplayNameController.h"
#include "FileExchangeRelay.h"
#include "FriendController.h"
#include "GroupController.h"
#include "GroupFileController.h"
#include "LoginRequests.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MainTimers.h"
#include "MeetingController.h"
#include "NoticeController.h"
#include "PeerEventController.h"
#include "PeerUdpChannel.h"
#include "PortraitController.h"
#include "PresenceController.h"
#include "RemarkBackupController.h"
#include "SearchAddDlg.h"
#include "SearchController.h"
#include "SearchSheet.h"
#include "ServerConfigController.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "SmsController.h"
#include "StreamCipher.h"
#include "TutoringController.h"
#include "UserSettings.h"
#include "WebLinkController.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

Q_LOGGING_CATEGORY(lcMainEvents, "vorlan.main.events")

namespace {

// Splits the type of a member function into its class and its argument. The general template has
// no body, so a handler of another shape, such as a const one or one with two arguments, stops the
// build instead of being called wrongly.
template <typename M>
struct HandlerTraits;

template <typename R, typename C> struct HandlerTraits<R (C::*)()> {
    using Owner = C;
    using Arg = void;
};

template <typename R, typename C, typename A> struct HandlerTraits<R (C::*)(A)> {
    using Owner = C;
    using Arg = A;
};

// Depends on a template parameter, so that the static_assert in HandlerOwner fails only when a row
// really reaches that branch, not whenever the template is read.
template <typename> constexpr bool kNoOwner = false;

// The object a row's handler belongs to: the main window or one of its feature controllers.
template <typename C> C& HandlerOwner(CMainDlg& dlg)
{
    // The branch is chosen at compile time. A row for a new controller needs a branch here and an
    // accessor in the main window, else the build stops at the last one.
    if constexpr (std::is_same_v<C, CMainDlg>)
        return dlg;
    else if constexpr (std::is_same_v<C, CMeetingController>)
        return dlg.Meetings();
    else if constexpr (std::is_same_v<C, CPeerEventController>)
        return dlg.PeerEvents();
    else if constexpr (std::is_same_v<C, CGroupController>)
        return dlg.GroupControl();
    else if constexpr (std::is_same_v<C, CGroupFileController>)
        return dlg.GroupFiles();
    else if constexpr (std::is_same_v<C, CWebLinkController>)
        return dlg.WebLinkControl();
    else if constexpr (std::is_same_v<C, CPortraitController>)
        return dlg.Portraits();
    else if constexpr (std::is_same_v<C, CRemarkBackupController>)
        return dlg.RemarkBackups();
    else if constexpr (std::is_same_v<C, CDisplayNameController>)
        return dlg.DisplayNames();
    else if constexpr (std::is_same_v<C, CPresenceController>)
        return dlg.Presence();
    else if constexpr (std::is_same_v<C, CFriendController>)
        return dlg.Friends();
    else if constexpr (std::is_same_v<C, CContactListController>)
        return dlg.ContactLists();
    else if constexpr (std::is_same_v<C, CConnectionKeeper>)
        return dlg.Connection();
    else if constexpr (std::is_same_v<C, CChatWindowController>)
        return dlg.Chats();
    else if constexpr (std::is_same_v<C, CTutoringController>)
        return dlg.Tutoring();
    else if constexpr (std::is_same_v<C, CServerConfigController>)
        return dlg.ServerConfig();
    else
        static_assert(kNoOwner<C>, "a server-event row names a class the main window does not own");
}

template <typename F>
LRESULT ResultOf(F&& call)
{
    // Lets handlers with and without a result share one signature; a void one answers 0. The call
    // inside decltype is not run, so the handler runs once.
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return 0;
    } else {
        return static_cast<LRESULT>(call());
    }
}

// Codes that the main window accepts and ignores without a word: they belong to the login panel,
// the registration or nobody.
constexpr UINT kQuietCodes[] = {16, 22, 24, 27, 40, 41, 54, 60, 61, 62, 77, 78, 82};

} // namespace

// The record's type is lost in the LPARAM; only the function behind invoke knows what to cast it
// back to.
struct CMainDlg::ServerEventRow {
    UINT code;
    LRESULT (*invoke)(CMainDlg&, LPARAM);
};

// A handler of the main window or a controller takes nothing, the record as a text (const char*) or the
// record by const reference.
template <auto Method>
LRESULT CMainDlg::InvokeServerHandler(CMainDlg& dlg, LPARAM record)
{
    using Traits = HandlerTraits<decltype(Method)>;
    using Arg = typename Traits::Arg;
    // The declared argument alone decides how the record is read, and nothing checks at run time
    // that it fits. The handler in a row must therefore take just what is sent with that row's
    // code.
    auto& owner = HandlerOwner<typename Traits::Owner>(dlg);
    if constexpr (std::is_void_v<Arg>) {
        return ResultOf([&] { return (owner.*Method)(); });
    } else if constexpr (std::is_pointer_v<Arg>) {
        // A null record reaches a text handler as null, so the handler has to test for it, as
        // OnServerNotice does.
        return ResultOf([&] { return (owner.*Method)(reinterpret_cast<Arg>(record)); });
    } else {
        using Record = std::remove_cvref_t<Arg>;
        // A reference cannot stand for a missing record, so the event ends here instead of in the
        // handler.
        if (!record) {
            qCWarning(lcMainEvents) << "server event without its record dropped";
            return 0;
        }
        return ResultOf([&] { return (owner.*Method)(*reinterpret_cast<const Record*>(record)); });
    }
}

// One row per server event the main window handles, in code order; a feature that handles a further code adds
// its row here.
const CMainDlg::ServerEventRow* CMainDlg::FindServerEventRow(UINT code)
{
    // Static, so the returned pointer stays valid. The first row with a code wins; a second row
    // for the same code would never be called.
    static const ServerEventRow kRows[] = {
        {SRVMSG_LOGIN_ACK, &InvokeServerHandler<&CMainDlg::OnAck>},
        {SRVMSG_LOGIN_NAK, &InvokeServerHandler<&CMainDlg::OnNak>},
        {SRVMSG_LOGIN_REDIRECT, &InvokeServerHandler<&CConnectionKeeper::OnServerRedirect>},
        {SRVMSG_PRESENCE, &InvokeServerHandler<&CPresenceController::OnPresenceChange>},
        {SRVMSG_CONTACT_LIST, &InvokeServerHandler<&CContactListController::OnContactListEntry>},
        {SRVMSG_ADDED_BY, &InvokeServerHandler<&CFriendController::OnAddedBy>},
        {SRVMSG_TEXT_MESSAGE, &InvokeServerHandler<&CChatWindowController::OnTextMessage>},
        {SRVMSG_QUERY_RESULT, &InvokeServerHandler<&CContactListController::OnQueryResult>},
        {SRVMSG_USER_INFO, &InvokeServerHandler<&CContactListController::OnUserInfo>},
        {SRVMSG_AUTH, &InvokeServerHandler<&CFriendController::OnAuth>},
        {SRVMSG_BROADCAST, &InvokeServerHandler<&CChatWindowController::OnBroadcast>},
        {SRVMSG_ADS, &InvokeServerHandler<&CChatWindowController::OnAdsNotice>},
        {SRVMSG_PEER_ADDRESS, &InvokeServerHandler<&CPeerEventController::OnPeerAddress>},
        {SRVMSG_PEER_ACK, &InvokeServerHandler<&CChatWindowController::RouteMessageAck>},
        {SRVMSG_PEER_VERSION, &InvokeServerHandler<&CPeerEventController::OnPeerVersion>},
        {SRVMSG_FILE_REQUEST, &InvokeServerHandler<&CPeerEventController::OnFileRequest>},
        {SRVMSG_CALL_MEMO, &InvokeServerHandler<&CChatWindowController::OnCallMemo>},
        {SRVMSG_GROUP_LIST, &InvokeServerHandler<&CContactListController::OnGroupListEntry>},
        {SRVMSG_CONNECTED, &InvokeServerHandler<&CMainDlg::OnServerConnected>},
        {SRVMSG_CONNECT_FAILED, &InvokeServerHandler<&CConnectionKeeper::OnConnectFailed>},
        {SRVMSG_PEER_CONTROL, &InvokeServerHandler<&CMainDlg::OnPeerControl>},
        {SRVMSG_CLOSED, &InvokeServerHandler<&CConnectionKeeper::GoOffline>},
        {SRVMSG_CLOSED_EARLY, &InvokeServerHandler<&CMainDlg::OnServerClosedEarly>},
        {SRVMSG_PROTOCOL, &InvokeServerHandler<&CMainDlg::OnProtocolAnswer>},
        {SRVMSG_ECHO, &InvokeServerHandler<&CMainDlg::OnEchoAnswer>},
        {SRVMSG_MCU_PROTOCOL, &InvokeServerHandler<&CMeetingController::OnMcuProtocol>},
        {SRVMSG_MEETING,
         [](CMainDlg& dlg, LPARAM record) -> LRESULT {
             // A missing record answers 0 here, without the warning that InvokeServerHandler would
             // log.
             return record ? dlg.Meetings().OnEvent(*reinterpret_cast<const MeetingRecordHead*>(record)) : 0;
         }},
        {SRVMSG_PEER_NOTICE, &InvokeServerHandler<&CPeerEventController::OnPeerMediaNotice>},
        {SRVMSG_MCU_CLOSED, &InvokeServerHandler<&CMeetingController::OnMcuClosed>},
        {SRVMSG_MCU_CONNECTED, [](CMainDlg& dlg, LPARAM) -> LRESULT { return dlg.Meetings().OnMcuConnectResult(1); }},
        {SRVMSG_MCU_CONNECT_FAILED,
         [](CMainDlg& dlg, LPARAM) -> LRESULT { return dlg.Meetings().OnMcuConnectResult(0); }},
        {SRVMSG_SERVER_NOTICE, &InvokeServerHandler<&CMainDlg::OnServerNotice>},
        {SRVMSG_CLUSTER, &InvokeServerHandler<&CGroupController::OnClusterPacket>},
        {SRVMSG_NEW_PTP, &InvokeServerHandler<&CPeerEventController::OnNewPtp>},
        {SRVMSG_VIRTUAL_CONNECTION, &InvokeServerHandler<&CPeerEventController::OnVirConnMessage>},
        {SRVMSG_NTFILE, &InvokeServerHandler<&CPeerEventController::OnFolderCommand>},
        {SRVMSG_DIRECT_TRANSFER, &InvokeServerHandler<&CPeerEventController::OnDirectTransfer>},
        {SRVMSG_GROUP_FILE, &InvokeServerHandler<&CGroupFileController::OnGroupFileMessage>},
        {SRVMSG_FILE_EXCHANGE, &InvokeServerHandler<&CPeerEventController::OnFileExchange>},
        {SRVMSG_SERVER_CONFIG, &InvokeServerHandler<&CServerConfigController::OnServerConfig>},
        {SRVMSG_BACKUP, &InvokeServerHandler<&CRemarkBackupController::OnBackupAnswer>},
        {SRVMSG_TAG_LIST, &InvokeServerHandler<&CWebLinkController::OnTagList>},
        {SRVMSG_PORTRAIT, &InvokeServerHandler<&CPortraitController::OnPortraitMessage>},
        {SRVMSG_CHARGE, &InvokeServerHandler<&CTutoringController::OnChargeMessage>},
        {SRVMSG_MRD, &InvokeServerHandler<&CDisplayNameController::OnMrdMessage>},
    };
    const auto it = std::find_if(std::begin(kRows), std::end(kRows), [code](const ServerEventRow& row) {
        return row.code == code;
    });
    // Null tells the callers that the main window has no handler for the code.
    return it == std::end(kRows) ? nullptr : it;
}

bool CMainDlg::HasServerEventHandler(UINT code)
{
    // Asks the same table that OnServerMessage uses, so the two cannot disagree.
    return FindServerEventRow(code) != nullptr;
}

LRESULT CMainDlg::OnServerMessage(UINT code, LPARAM record)
{
    // Nothing is handled while the program closes, also not in the middle of a shutdown.
    if (g_bQuitting)
        return 0;
    // Presence changes that wait for the end of the round come first.
    if (code != SRVMSG_PRESENCE)
        m_ctl.presence->FlushPresenceBurst();
    // The handler's result goes back to the sender of the event unchanged.
    if (const ServerEventRow* row = FindServerEventRow(code))
        return row->invoke(*this, record);
    // Both kinds of code without a row answer 0; the quiet ones differ only in leaving no log
    // line.
    if (std::find(std::begin(kQuietCodes), std::end(kQuietCodes), code) == std::end(kQuietCodes))
        qCInfo(lcMainEvents) << "server event" << code << "has no handler in the main window; ignored";
    return 0;
}

void CMainDlg::OnServerConnected()
{
    // Messages from now on are handled at once; what is already held waits for its replay.
    SetServerReady(1);
    // Sent after the ready mark is set, so that the answer is not held back.
    SendProtocolRequest(CIPHER_MODE_TEA, nullptr, 0, static_cast<long>(g_dwLoginUid), 1, g_strSrvIp);
}

// Signed in, but the lists were still coming: the connection is lost as any other time.
void CMainDlg::OnServerClosedEarly()
{
    // Before the login is done the event has no effect here.
    if (m_bLoginDone)
        m_ctl.connection->GoOffline();
}

void CMainDlg::OnProtocolAnswer(const ProtocolAnswerRecord& record)
{
    // Of the answers only two count: "trspt" lets the connection go on, and "log" names another
    // server to move to. The rest are dropped without a log line.
    if (std::strcmp(record.cmd, "trspt") == 0) {
        m_ctl.connection->OnTransportReady();
        return;
    }
    if (std::strcmp(record.cmd, "log") != 0)
        return;
    // A move is followed only to a server the configuration names.
    if (!IsKnownServerHost(record.serverip)) {
        qCWarning(lcMainEvents) << "move to unknown server" << record.serverip << "refused";
        return;
    }
    // Address and port are both replaced before the reconnect, so that the next attempt does not
    // mix the old server with the new one. The port keeps its low 16 bits: 65616 would become 80.
    SetServerIpText(record.serverip);
    g_wSrvPort = static_cast<std::uint16_t>(record.port);
    m_ctl.connection->Reconnect();
}

namespace {

// Packs the answer to a group request into the record the group service takes. The "CLT" row
// passes 0 for an acknowledgement and the server's error for a refusal.
ServerReplyRecord GroupReply(const char* tid, std::int32_t value)
{
    ServerReplyRecord reply;
    std::strncpy(reply.tid, tid, sizeof reply.tid - 1);
    reply.value = value;
    return reply;
}

// An error value in a refusal, not an event code; the 22 in kQuietCodes has nothing to do with it.
constexpr int kLoggedInElsewhere = 22;

} // namespace

// One row per tid family of the answered requests, in the order they are tried; the first whose prefix
// matches acts. A row reads fixed positions of the tid: a shorter tid is ignored and logged. A null handler
// leaves that answer without effect; a tid of no row goes to the conference requests, else it is ignored.
struct CMainDlg::AnswerRow {
    const char* prefix;
    // The least number of characters the handlers of the row may rely on. "swh_FEX_" has 8, so 9
    // asks for at least one digit of the uid behind it; "qry" with 5 covers "qry_" and one
    // character of the serial.
    std::size_t minLength;
    int (*ack)(CMainDlg&, const char* tid, const LoginAckRecord& record);
    int (*nak)(CMainDlg&, const char* tid, int error);
};

const CMainDlg::AnswerRow* CMainDlg::FindAnswerRow(const char* tid)
{
    using Ack = const LoginAckRecord&;
    // No prefix here is the start of another, so the present order decides nothing. A new prefix
    // that begins with an existing one has to stand before it: "msgx" placed after "msg" would
    // never be reached. Handlers without a result of their own return 1 for "handled".
    static const AnswerRow kRows[] = {
        // "add_" + kind + uid.
        {"add", 8,
         [](CMainDlg& dlg, const char* t, Ack) {
             dlg.m_ctl.friends->OnAddAck(t);
             return 1;
         },
         [](CMainDlg& dlg, const char* t, int error) {
             dlg.m_ctl.friends->OnAddNak(t, error);
             return 1;
         }},
        {"snd", 8, [](CMainDlg& dlg, const char* t, Ack) { return dlg.m_ctl.friends->OnSendAddAck(t); }, nullptr},
        {"del", 3, [](CMainDlg&, const char* t, Ack) { return ListChangeAnswered(t, 0); },
         [](CMainDlg&, const char* t, int error) { return ListChangeAnswered(t, error); }},
        {"cut", 3, [](CMainDlg&, const char* t, Ack) { return ListChangeAnswered(t, 0); },
         [](CMainDlg&, const char* t, int error) { return ListChangeAnswered(t, error); }},
        {"msg", 3, [](CMainDlg& dlg, const char* t, Ack) { return dlg.m_ctl.chats->RouteMessageAck(t); },
         [](CMainDlg& dlg, const char* t, int) { return dlg.m_ctl.chats->RouteMessageNak(t); }},
        {"mod", 3,
         [](CMainDlg& dlg, const char*, Ack) {
             // An accepted profile change is followed by a request for the own info of the meeting
             // kind, and the result of that request becomes the result of the answer.
             dlg.m_ctl.details->OnProfileAnswer(true, 0);
             return MainRequests().SendInfoRequest(dlg.LoginUid(), INFO_KIND_MEETING);
         },
         [](CMainDlg& dlg, const char*, int error) {
             // A refusal passes the server's error on and asks for nothing further.
             dlg.m_ctl.details->OnProfileAnswer(false, error);
             return 1;
         }},
        {"grp", 3,
         [](CMainDlg& dlg, const char* t, Ack) {
             dlg.OnGroupRequestAck(t);
             return 1;
         },
         [](CMainDlg& dlg, const char* t, int) {
             dlg.OnGroupRequestRefused(t);
             return 1;
         }},
        {"chg", 3,
         [](CMainDlg& dlg, const char*, Ack) {
             // The own status is applied on the acknowledgement. A refusal has a null handler, so
             // it changes nothing here.
             dlg.m_ctl.presence->ApplyOwnStatus();
             return 1;
         },
         nullptr},
        {"cal", 3, nullptr, nullptr},
        {"log", 3, [](CMainDlg& dlg, const char*, Ack record) { return dlg.m_ctl.connection->OnReloginAck(record); },
         [](CMainDlg& dlg, const char*, int) {
             dlg.m_ctl.connection->OnReloginRefused();
             return 1;
         }},
        // "qry_" + the query's serial.
        {"qry", 5,
         [](CMainDlg& dlg, const char* t, Ack) {
             // One method takes both outcomes; the flag tells an accepted query from a refused
             // one.
             dlg.m_ctl.search->OnSearchAnswer(t, true);
             return 1;
         },
         [](CMainDlg& dlg, const char* t, int) {
             dlg.m_ctl.search->OnSearchAnswer(t, false);
             return 1;
         }},
        // "swh_FEX_" + the peer's uid.
        {"swh_FEX_", 9, [](CMainDlg& dlg, const char* t, Ack) { return FileExchangeAnswered(dlg, t, 1); },
         [](CMainDlg& dlg, const char* t, int) { return FileExchangeAnswered(dlg, t, 0); }},
        {"sms", 3,
         [](CMainDlg& dlg, const char* t, Ack) {
             // 1 stands for accepted and 0 for refused.
             dlg.m_ctl.sms->ForwardSmsResult(t, 1);
             return 1;
         },
         [](CMainDlg& dlg, const char* t, int) {
             dlg.m_ctl.sms->ForwardSmsResult(t, 0);
             return 1;
         }},
        {"NMT", 7,
         [](CMainDlg& dlg, const char* t, Ack) {
             dlg.m_ctl.discussions->OnAnswer(t, true);
             return 1;
         },
         [](CMainDlg& dlg, const char* t, int) {
             dlg.m_ctl.discussions->OnAnswer(t, false);
             return 1;
         }},
        {"qtc", 3, nullptr,
         [](CMainDlg& dlg, const char*, int) {
             // The dial pad may have been closed since the request, and then the refusal has
             // nowhere to show. An acknowledgement has a null handler.
             if (CCallDialDlg* pad = dlg.m_ctl.dialPad->DialPad())
                 pad->ShowCallResult(1);
             return 1;
         }},
        {"CLT", 3, [](CMainDlg& dlg, const char* t, Ack) { return dlg.m_pGroups->OnRequestAck(GroupReply(t, 0)); },
         [](CMainDlg& dlg, const char* t, int error) { return dlg.m_pGroups->OnRequestNak(GroupReply(t, error)); }},
        {"BUP", 3,
         [](CMainDlg& dlg, const char* t, Ack) {
             dlg.m_ctl.remarkBackups->OnBackupAck(t);
             return 1;
         },
         [](CMainDlg& dlg, const char* t, int error) {
             dlg.m_ctl.remarkBackups->OnBackupNak(t, error);
             return 1;
         }},
        {"TAG", 3, [](CMainDlg& dlg, const char* t, Ack) { return dlg.m_ctl.webLinks->OnTagAck(t); }, nullptr},
    };
    const auto it = std::find_if(std::begin(kRows), std::end(kRows), [tid](const AnswerRow& row) {
        // Compares just the length of the prefix and minds the case: "CLT_7" matches "CLT",
        // "clt_7" does not. A tid shorter than the prefix fails at its terminator, so no read goes
        // past its end.
        return std::strncmp(tid, row.prefix, std::strlen(row.prefix)) == 0;
    });
    return it == std::end(kRows) ? nullptr : it;
}

// Shared by the "del" and "cut" rows, which pass 0 for an acknowledgement. The error only chooses
// the log line.
int CMainDlg::ListChangeAnswered(const char* tid, int error)
{
    // The local lists changed when the request was written; a refusal leaves them so.
    if (error)
        qCWarning(lcMainEvents) << "the server refused list change" << tid << "with error" << error;
    else
        qCDebug(lcMainEvents) << "list change" << tid << "acknowledged";
    return 1;
}

int CMainDlg::FileExchangeAnswered(CMainDlg& dlg, const char* tid, int accepted)
{
    // The tid is all that links the answer to its request, so the peer's uid is read back from it;
    // 0 means that it holds none.
    const std::uint32_t peer = FileExchangeRelayAnswerPeer(tid);
    if (!peer) {
        qCInfo(lcMainEvents) << "file exchange answer" << tid << "names no peer; ignored";
        return 1;
    }
    // The exchange of an open chat window hears it there.
    if (CChatDlg* chat = dlg.FindChatWindow(peer)) {
        SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, accepted ? CHATNOTIFY_FEX_YES : CHATNOTIFY_FEX_NO, 0);
        return 1;
    }
    // Reached only without a chat window for the peer, so one side hears the answer and never
    // both.
    dlg.m_pPeers->OnFileExchangeAnswer(peer, accepted);
    return 1;
}

namespace {

std::string TidText(const char (&tid)[21])
{
    // Reads at most 20 of the 21 bytes, so a field filled to its end without a terminator still
    // gives a bounded string. Taking the array by reference makes the compiler reject a tid field
    // of another size.
    return std::string(tid, strnlen(tid, sizeof tid - 1));
}

} // namespace

int CMainDlg::OnAck(const LoginAckRecord& record)
{
    // The copy is terminated, which the prefix search and the handlers need, and it lives until
    // the handler has returned.
    const std::string tid = TidText(record.tid);
    const AnswerRow* row = FindAnswerRow(tid.c_str());
    if (!row) {
        // The conference requests are tried only when no row matches. A tid that begins like a row
        // never gets to them, even if it is too short for that row.
        if (!m_ctl.meetings->OnAck(tid.c_str()))
            qCInfo(lcMainEvents) << "acknowledgement of" << tid.c_str() << "answers no known request; ignored";
        return 1;
    }
    // Must come before the handler, which reads fixed positions without testing the length again:
    // "add_112" has 7 characters where the "add" row wants 8, so it ends here.
    if (tid.size() < row->minLength) {
        qCWarning(lcMainEvents) << "acknowledgement of" << tid.c_str() << "too short for its kind; ignored";
        return 1;
    }
    // A null handler still answers 1, as for "cal": the answer is known but has no effect.
    return row->ack ? row->ack(*this, tid.c_str(), record) : 1;
}

int CMainDlg::OnNak(const LoginNakRecord& record)
{
    // Tested before the tid is looked at, because this refusal concerns the whole session and not
    // a single request.
    if (record.error == kLoggedInElsewhere) {
        m_ctl.connection->OnLoggedInElsewhere();
        return 1;
    }
    const std::string tid = TidText(record.tid);
    const AnswerRow* row = FindAnswerRow(tid.c_str());
    if (!row) {
        // Unlike an acknowledgement, a refusal hands its error on to the conference requests.
        if (!m_ctl.meetings->OnNak(tid.c_str(), record.error))
            qCInfo(lcMainEvents) << "refusal of" << tid.c_str() << "answers no known request; ignored";
        return 1;
    }
    if (tid.size() < row->minLength) {
        qCWarning(lcMainEvents) << "refusal of" << tid.c_str() << "too short for its kind; ignored";
        return 1;
    }
    // The "snd", "chg", "cal" and "TAG" rows have no handler for a refusal; theirs ends here with
    // 1 and without a log line.
    return row->nak ? row->nak(*this, tid.c_str(), record.error) : 1;
}
