/*
 * Applies what peers and the server report about direct paths, media checks, file offers and relay
 * sessions. Each handler first decides whether the sender counts, by the user lists, the blacklist
 * or an open window, then updates the user's record, tells the chat or conference window by
 * SendMessage or a direct call, or passes the record to the peer services. The mark udpDirect is
 * shared: OnPeerVersion and OnPeerLinkState set it, and the keep-alive and the hole punch read it.
 * Handlers with a result mostly return 0 for what they refuse or ignore.
 */
#include "PeerEventController.h"

#include "CAvRelay.h"
#include "ChatDlg.h"
#include "ChatExchange.h"
#include "ChatNotify.h"
#include "ChatTalk.h"
#include "ClientSettings.h"
#include "EventSound.h"
#include "FileExchangeRelay.h"
#include "MainRequests.h"
#include "MediaHubLink.h"
#include "MessageFields.h"
#include "NeighbourServices.h"
#include "OpenChatWindows.h"
#include "PeerAddressBook.h"
#include "PeerAddressChoice.h"
#include "PeerChannelServices.h"
#include "ServerEvents.h"
#include "TextDatagrams.h"
#include "UserLists.h"
#include "VideoMeetDlg.h"
#include "VirConnApi.h"

#include <QLoggingCategory>
#include <QPointer>

#include <cstring>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcPeerEvents, "vorlan.main.peerlinks")
Q_DECLARE_LOGGING_CATEGORY(lcMainEvents)

namespace {

constexpr int kSomeLinkSound = 4;
constexpr std::uint32_t kConfirmed = PEER_LINK_CONFIRMED;

// What a media check text says: "V" or "A", the conference id from its 4th character and the checking
// peer's uid from its 13th.
struct MediaCheck {
    char medium = 0;
    std::uint32_t conference = 0;
    std::uint32_t uid = 0;
};

bool ReadMediaCheck(const char* text, MediaCheck& check)
{
    // With 12 characters text + 12 would point at the terminator and leave no uid to read, so 13
    // is the least.
    if (!text || std::strlen(text) < 13)
        return false;
    check.medium = text[0];
    check.conference = ParseAtoul(text + 3);
    check.uid = ParseAtoul(text + 12);
    // The fields are filled even when the medium is neither letter, so callers must not use check
    // after false.
    return check.medium == 'V' || check.medium == 'A';
}

bool IsState(const char* text, const char* word)
{
    return std::strcmp(text, word) == 0;
}

// The checking peer stops receiving the medium here.
void StopMediaTo(IPeerServices& peers, const MediaCheck& check)
{
    // Without a hub no media is being sent, so there is nothing to stop.
    CAvRelay* hub = peers.Media() ? peers.Media()->Hub() : nullptr;
    if (!hub)
        return;
    if (check.medium == 'V')
        hub->RemoveVideoReceiver(check.conference, check.uid, 1);
    else
        hub->RemoveAudioReceiver(check.conference, check.uid, 1);
}

// Hands a chat window the message the record was read from.
void HandFileMessage(IChatPeerEvents& chat, const NtFileRecord& record)
{
    // The window is given the parsed message, not the record, so a record without one cannot be
    // shown.
    if (!record.message) {
        qCWarning(lcPeerEvents) << "file message of" << record.src << "came without its reading; not shown";
        return;
    }
    chat.OnPeerFileMessage(*record.message);
}

} // namespace

CPeerEventController::CPeerEventController(const CUserLists& users, const IOpenChatWindows& chats, IPeerServices& peers,
                                           Hooks hooks)
    : m_users(users), m_chats(chats), m_peers(peers), m_hooks(std::move(hooks))
{
}

// Plays the sound only when the hook gave a window; callers must be ready for null.
CChatDlg* CPeerEventController::OpenWithSound(UserRecord* user)
{
    CChatDlg* chat = m_hooks.openChat(user);
    if (chat)
        PlayEventSound(kSomeLinkSound);
    return chat;
}

// Tells whether a window here still stands for the checked stream; on false the callers stop the
// medium and answer "NO" themselves. For a room it is enough that its window is found. For a chat
// the window is handed the check, with address and port 0 when it came through the server.
bool CPeerEventController::AnswersMediaCheck(const char* text, std::uint32_t roomId, std::uint32_t uid, int overUdp,
                                             std::uint32_t address, int port)
{
    if (roomId != 0)
        return m_hooks.findRoom(roomId) != nullptr;
    CChatDlg* chat = m_chats.FindChatWindow(uid);
    if (!chat)
        return false;
    const ChatMediaCheck notice{text, uid, overUdp, address, port};
    // SendMessage returns after the window has handled the message, so the notice may live on this
    // stack.
    SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_MEDIA_CHECK, reinterpret_cast<LPARAM>(&notice));
    return true;
}

int CPeerEventController::OnPeerAddress(const PeerAddressRecord& record)
{
    UserRecord* user = m_users.FindUserAnyList(record.src);
    if (!user) {
        qCInfo(lcPeerEvents) << "peer address of" << record.src << ", a user in no list, ignored";
        return 0;
    }
    // Datagrams naming this user count only from these addresses from now on.
    const bool fresh = AnnouncePeerAddresses(record);
    SendHolePunch(ChannelPunchSender(), static_cast<int>(user->udpDirect), record.src, record.inip, record.inport,
                  record.exip, record.exPort, record.result, fresh);
    return 1;
}

int CPeerEventController::OnPeerVersion(const PeerVersionRecord& record)
{
    // A "back" is answered with two identical "ok" requests to the address it names; other results
    // get no reply here.
    if (IsState(record.result, "back")) {
        for (int i = 0; i < 2; ++i)
            SendPtpRequestEx(0, record.src, record.peerAddress, record.peerPort, "ok");
    }
    // Comes before the lookup, so the reachability check is offered the uid even when the user is
    // in no list.
    m_peers.OnPeerConfirmed(record.src, record.peerAddress, record.peerPort);
    UserRecord* user = m_users.FindUserAnyList(record.src);
    if (!user)
        return 1;
    user->udpDirect = kConfirmed;
    m_users.NotifyUsersChanged();
    user->udpIp = record.peerAddress;
    user->udpPort = static_cast<std::uint32_t>(record.peerPort);
    SetRecordText(user->clientVersion, record.version);
    return 1;
}

int CPeerEventController::OnFileRequest(const FileRequestRecord& record)
{
    // Looked up first, so a blacklisted sender causes neither a window nor a sound.
    if (FindUserInList(&m_users.m_listBlack, record.src))
        return 0;
    UserRecord* user = m_users.FindContactOrStranger(record.src);
    if (!user) {
        // A sender in no list still returns 1, unlike a blacklisted one.
        qCInfo(lcPeerEvents) << "file request of" << record.src << ", a user in no list, ignored";
        return 1;
    }
    if (CChatDlg* chat = OpenWithSound(user))
        SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FILE_REQUEST, reinterpret_cast<LPARAM>(&record));
    return 1;
}

void CPeerEventController::KeepAliveDirectPeers()
{
    for (const UserList* list : {&m_users.m_listContacts, &m_users.m_listStrangers}) {
        for (const auto& user : *list) {
            // The address needs its own test: OnPeerLinkState confirms a user without setting
            // udpIp, and such a user has nowhere to send to.
            if (user->udpDirect == kConfirmed && user->udpIp != 0)
                SendPtpKeepEx(user->udpIp, static_cast<int>(user->udpPort));
        }
    }
}

int CPeerEventController::OnPeerMediaNotice(const PeerNoticeRecord& record)
{
    if (!m_hooks.online())
        return 0;
    MediaCheck check;
    if (!ReadMediaCheck(record.text, check)) {
        qCWarning(lcPeerEvents) << "media check" << record.text << "does not read; dropped";
        return 1;
    }
    // The 1 marks a check that came over UDP, so the chat window gets the sender's address along
    // with the text.
    if (!AnswersMediaCheck(record.text, check.conference, check.uid, 1, record.peerAddress, record.peerPort)) {
        StopMediaTo(m_peers, check);
        // Gives "VNO" or "ANO", after the medium has been stopped here.
        const char answer[] = {check.medium, 'N', 'O', '\0'};
        SendPtpDataEx(answer, static_cast<int>(check.conference), record.peerAddress, record.peerPort);
    }
    return 1;
}

int CPeerEventController::OnCheckAlive(const char* text)
{
    if (!m_hooks.online())
        return 0;
    MediaCheck check;
    if (!ReadMediaCheck(text, check)) {
        qCWarning(lcPeerEvents) << "relayed media check" << text << "does not read; dropped";
        return 0;
    }
    // This check came through the server, so there is no peer address to hand on.
    if (!AnswersMediaCheck(text, check.conference, check.uid, 0, 0, 0)) {
        StopMediaTo(m_peers, check);
        const char answer[] = {check.medium, 'N', 'O', '\0'};
        // The answer goes back by uid, where OnPeerMediaNotice uses the datagram's address.
        SendCheckAliveEx(static_cast<int>(check.conference), check.uid, answer);
    }
    return 1;
}

// Only a "launch" can end here. A "cancel" or "error" is passed on to the peer services even when
// no chat window is open to show it.
int CPeerEventController::OnFolderCommand(const NtFileRecord& record)
{
    // A refused offer goes no further: neither a chat window nor the transfer engine learns of it.
    if (OnFileOfferMessage(record) == 0 && IsState(record.subcmd, "launch"))
        return 1;
    m_peers.OnNtFile(record);
    return 1;
}

// Returns 0 for a blacklisted sender, an offer the option refuses or one for which no window
// opened; OnFolderCommand then holds the offer back.
int CPeerEventController::OnFileOfferMessage(const NtFileRecord& record)
{
    if (FindUserInList(&m_users.m_listBlack, record.src)) {
        qCInfo(lcPeerEvents) << "file message of blacklisted" << record.src << "ignored";
        return 0;
    }
    if (IsState(record.subcmd, "launch")) {
        UserRecord* user = m_users.FindContactOrStranger(record.src);
        // The option concerns senders who are neither contacts nor strangers yet; someone already
        // in the stranger list may still offer files.
        if (!user && g_Settings.bRefuseUnknown) {
            qCInfo(lcPeerEvents) << "file offer of" << record.src << ", no contact, refused by the user's option";
            return 0;
        }
        if (!user) {
            // The window needs a user record, so the stranger is added before it opens, and the
            // details are asked for separately.
            user = m_hooks.addStranger(record.src);
            MainRequests().SendInfoRequest(record.src, kInfoRequestNew);
        }
        CChatDlg* chat = OpenWithSound(user);
        if (!chat)
            return 0;
        HandFileMessage(*chat, record);
        return 1;
    }
    // A "change" without isGo is not shown in the window.
    const bool channelChange = IsState(record.subcmd, "change") && record.isGo;
    if (IsState(record.subcmd, "cancel") || IsState(record.subcmd, "error") || channelChange) {
        // Looks for an open window only: these messages concern an offer already made and open no
        // new one.
        if (CChatDlg* chat = m_chats.FindChatWindow(record.src))
            HandFileMessage(*chat, record);
    }
    return 1;
}

// A link that came up is marked before the windows hear of it; a failed or closed one only after, as a
// chat window reads the mark to move a running talk to the relay.
void CPeerEventController::OnPeerLinkState(std::uint32_t uid, int state)
{
    // Every state but connected counts as down and clears the mark at the end.
    const bool up = state == VIR_CONN_EVENT_CONNECTED;
    if (UserRecord* user = up ? m_users.FindUserAnyList(uid) : nullptr)
        user->udpDirect = kConfirmed;
    if (CChatDlg* chat = m_chats.FindChatWindow(uid))
        SendMessage(chat->GetSafeHwnd(), WM_PEER_LINK_STATE, static_cast<WPARAM>(state), 0);
    // The conference window has many peers, so it also gets the uid; the chat window belongs to
    // one and gets 0.
    if (CVideoMeetDlg* room = m_hooks.currentRoom())
        SendMessage(room->GetSafeHwnd(), WM_PEER_LINK_STATE, static_cast<WPARAM>(state), static_cast<LPARAM>(uid));
    // Looked up only now, so no record pointer is held while the windows handle their messages.
    if (UserRecord* user = up ? nullptr : m_users.FindUserAnyList(uid))
        user->udpDirect = 0;
}

void CPeerEventController::OnNewPtp(const PeerStatusRecord& record)
{
    m_peers.OnNewPtp(record);
}

void CPeerEventController::OnVirConnMessage(const PeerStatusRecord& record)
{
    // A source below kFirstUserUid is no user and is not looked up.
    CChatDlg* chat = record.src >= kFirstUserUid ? m_chats.FindChatWindow(record.src) : nullptr;
    if (!chat) {
        qCInfo(lcMainEvents) << "link notice of" << record.src << "has no chat window; ignored";
        return;
    }
    chat->Talk().OnUdpLinkTimeout();
}

// Sorts relay control messages by owner: cmd "avtcp" is tested first, then the first three
// characters of tid. A message with cmd "avtcp" and a tid starting with "utf" therefore goes to
// the media sessions, not to the file transfers. The result is the owner's, or 0 when nobody takes
// the message.
int CPeerEventController::OnDirectTransfer(const DirectTransferRecord& record)
{
    // The media relay sessions take every "avtcp" message, whatever its tid.
    if (std::strcmp(record.cmd, "avtcp") == 0) {
        // Only a PUT needs a waiting talk; other subcommands go straight to the peer services.
        if (std::strcmp(record.subcmd, "PUT") != 0)
            return m_peers.OnDirectTransfer(record);
        // A relay session opens only for a talk this user asked for or took.
        CChatDlg* chat = m_chats.FindChatWindow(record.src);
        if (!chat || !chat->Talk().ExpectsMedia()) {
            qCWarning(lcMainEvents) << "media relay offer of" << record.src << "without a talk; refused";
            return 0;
        }
        // The offer is handled before the talk attaches its callbacks, and its result is kept to
        // be returned after that.
        const int handled = m_peers.OnDirectTransfer(record);
        // The peer opened the session for a talk: its end must reach the talk's window here too.
        chat->Talk().AttachRelayCallbacks();
        return handled;
    }
    // A "dtrans" owner is named by the tid's first three characters; the file transfers take "utf".
    if (std::strncmp(record.tid, "utf", 3) == 0)
        return m_peers.OnDirectTransfer(record);
    if (std::strncmp(record.tid, "gfs", 3) == 0)
        return m_hooks.groupFileRelay(record);
    // The chat window's own direct session of the older file exchange.
    if (std::strncmp(record.tid, "cht", 3) == 0) {
        CChatDlg* chat = m_chats.FindChatWindow(record.src);
        if (!chat) {
            qCInfo(lcMainEvents) << "chat session control of" << record.src << "without a chat window; ignored";
            return 0;
        }
        return chat->Exchange().OnDirectTransferMessage(record);
    }
    qCInfo(lcMainEvents) << "relayed transfer control of" << QByteArray(record.tid, 3) << "has no owner; ignored";
    return 0;
}

int CPeerEventController::OnFileExchange(const FileExchangeRecord& record)
{
    // A source uid means the packet was relayed; 0 means it came straight from a peer, known here
    // only by address and port.
    if (record.src != 0) {
        // Only users whose texts reach a chat window exchange files with this user.
        if (!m_users.FindContactOrStranger(record.src)) {
            qCInfo(lcMainEvents) << "file exchange packet of" << record.src << ", a user in no list, dropped";
            // The dropped packet is reported as handled.
            return 1;
        }
        // An open chat window takes the packet itself; without one the peer services get it.
        if (CChatDlg* chat = m_chats.FindChatWindow(record.src)) {
            SendMessage(chat->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FEX_PACKET, reinterpret_cast<LPARAM>(&record));
            return 1;
        }
        return m_peers.OnRelayedFileExchange(record.src, record.packet, record.length);
    }
    return m_peers.OnFileExchange(record.packet, record.length, record.peerAddress, record.peerPort);
}
