/*
 * Handles the room's broadcasts of whiteboard, screen, audio and video: the user's own commands,
 * the rights a host gives or takes, and the notices of other members. A host starts a broadcast at
 * once, while an attendee applies to the first entry of hostList and gets the answer through
 * OnBroadcastControl. A screen grant takes effect only for a pending application; an audio or
 * video grant without one goes to OfferGrantedBroadcast, and the user's answer to its links to
 * AnswerGrantOffer. The broadcasting flags hold the own state, and roomScreenBusy with
 * roomScreenOwner tracks who holds the room's screen.
 */
#include "VideoMeetDlg.h"

#include "ChatLink.h"
#include "GbkText.h"
#include "MeetingRequests.h"
#include "OwnerDrawMenu.h"
#include "ServerEvents.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// A COLORREF keeps red in its lowest byte, so 255 is pure red.
constexpr COLORREF kRed = 255;

// The literals here are UTF-8, while the chat view and the display names work in GBK.
std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

} // namespace

// Own audio-only and video-only broadcasts: what differs between the two.
struct CVideoMeetDlg::RoomMediumText {
    int kind;
    // Subcommand of the on/off switch that tells the members.
    const char* subcmd;
    const char* stopped;
    const char* started;
    const char* noHost;
    // Subcommand of an attendee's application; the host's answer carries the same word back to
    // OnBroadcastControl.
    const char* application;
    const char* applied;
    const char* object;
};

namespace {

using RoomMediumText = CVideoMeetDlg::RoomMediumText;

constexpr RoomMediumText kAudioText{MEDIA_ROOM_AUDIO, "brdaudio",
                                    "您取消了广播音频。\r\n", "您现在可以广播音频了。\r\n",
                                    "已经没有主持人，无法申请广播音频。\r\n", "shraudio", "您已经向主持人申请广播音频，",
                                    "audio"};
constexpr RoomMediumText kVideoText{MEDIA_ROOM_VIDEO, "brdvideo",
                                    "您取消了广播视频。\r\n", "您现在可以广播视频了。\r\n",
                                    "已经没有主持人，无法申请广播视频。\r\n", "shrvideo", "您已经向主持人申请广播视频，",
                                    "video"};

} // namespace

// The id is offered to each owner-drawn popup of the menu bar, so callers need not know which menu
// holds the command. Without a menu bar only the buttons are marked.
void CVideoMeetDlg::CheckMenuCommand(unsigned id, bool on)
{
    MarkBroadcastButtons(id, on);
    if (!m_menuBar)
        return;
    for (QAction* top : m_menuBar->actions()) {
        if (auto* popup = qobject_cast<COwnerDrawMenu*>(top->menu()))
            popup->CheckMenuItem(id, on);
    }
}

void CVideoMeetDlg::SendSwitch(const char* subcmd, int on, std::uint32_t addressee)
{
    // Never answered: the local state changes whether it went out or not.
    if (!SendMeetingBroadcastSwitch(roomId, subcmd, addressee, on))
        qCInfo(lcMeeting) << "broadcast switch" << subcmd << "did not go out";
}

void CVideoMeetDlg::RoomMedium(int kind, bool on)
{
    if (on)
        StartSendMedia(0, {}, kind);
    else
        StopSendMedia(0, kind);
}

// Reads the broadcasting flags, so it belongs after the RoomMedium calls. The combined command is
// checked when either medium runs, because OnBroadcastAv then stops instead of starting.
void CVideoMeetDlg::MarkAvCommands()
{
    CheckMenuCommand(ID_BROADCAST_AUDIO, audioBroadcasting == 1);
    CheckMenuCommand(ID_BROADCAST_VIDEO, videoBroadcasting == 1);
    CheckMenuCommand(ID_BROADCAST_AV, audioBroadcasting == 1 || videoBroadcasting == 1);
}

void CVideoMeetDlg::StartRoomScreenSend()
{
    StartScreenStream(nullptr, 0, hiddenRect, 1);
}

void CVideoMeetDlg::StopRoomScreenSend()
{
    StopScreenStream(0, 1);
}

void CVideoMeetDlg::ResetRoomScreenEntry()
{
    m_host.SetScreenReceiverValue(roomId, 0, 0, 0);
}

void CVideoMeetDlg::ForwardScreenState(int on)
{
    m_host.QueryChunkSender(roomId, 0, on);
}

// A host toggles freely. An attendee may stop a running broadcast without asking, but to start one
// must apply to a host, and nothing changes locally until the answer comes.
void CVideoMeetDlg::OnBroadcastWhiteboard()
{
    if (localIsHost == 1) {
        // The text is chosen from the old state, so it has to come before the flip on the next
        // line.
        AppendText(Gbk(wbBroadcasting == 1 ? "您取消了广播您的白板。\r\n" : "您现在可以广播您的白板了。\r\n"), kRed, false);
        wbBroadcasting = wbBroadcasting == 1 ? 0 : 1;
        CheckMenuCommand(ID_BROADCAST_WHITEBOARD, wbBroadcasting == 1);
        SendSwitch("brdwbd", wbBroadcasting);
        // The switch goes first and the board after it, the same order as in AnnounceBroadcastsTo.
        if (wbBroadcasting == 1)
            SendHeldBoard();
        return;
    }
    if (wbBroadcasting == 1) {
        AppendText(Gbk("您取消了广播您的白板。\r\n"), kRed, false);
        CheckMenuCommand(ID_BROADCAST_WHITEBOARD, false);
        wbBroadcasting = 0;
        SendSwitch("brdwbd", 0);
        return;
    }
    if (hostList.empty()) {
        AppendText(Gbk("已经没有主持人，无法申请广播白板。"), kRed, false);
        return;
    }
    const std::uint32_t hostUid = hostList.front()->user.uid;
    // If the application did not go out, the user sees no notice and no request is shown as
    // pending.
    if (!SendMeetingAskSpeak(roomId, hostUid, "shrwdb"))
        return;
    AppendNotice(Gbk("您已经向主持人申请广播白板，"));
    ShowPendingNotice(2, hostUid, "wbd");
}

// Stopping works alike for host and attendee. To start, a host must find the room's screen free,
// while an attendee only applies and starts when OnBroadcastControl receives the grant.
void CVideoMeetDlg::OnBroadcastScreen()
{
    if (screenBroadcasting == 1) {
        AppendText(Gbk("您取消了广播屏幕。\r\n"), kRed, false);
        StopRoomScreenSend();
        SendSwitch("brdscrn", 0);
        if (localIsHost == 1)
            roomScreenBusy = 0;
        roomScreenOwner = 0;
        screenBroadcasting = 0;
        CheckMenuCommand(ID_BROADCAST_SCREEN, false);
        return;
    }
    if (localIsHost != 1 && hostList.empty()) {
        AppendText(Gbk("已经没有主持人，无法申请广播屏幕。\r\n"), kRed, false);
        return;
    }
    // Checked before the application too, so that an attendee who could not send does not bother
    // the host.
    if (!CanStartScreenSend())
        return;
    if (localIsHost != 1) {
        const std::uint32_t hostUid = hostList.front()->user.uid;
        if (!SendMeetingAskSpeak(roomId, hostUid, "shrscrn"))
            return;
        AppendNotice(Gbk("您已经向主持人申请广播屏幕，"));
        ShowPendingNotice(2, hostUid, "scrn");
        return;
    }
    // The room has one screen broadcast at a time; a host does not push aside the one that is
    // running.
    if (roomScreenBusy == 1) {
        AppendSystemText(Gbk("已经有他人正在广播屏幕。\r\n"));
        return;
    }
    AppendText(Gbk("您现在可以广播屏幕了。\r\n"), kRed, false);
    StartRoomScreenSend();
    SendSwitch("brdscrn", 1);
    roomScreenBusy = 1;
    ResetRoomScreenEntry();
    // The owner and the flag go together: AnnounceBroadcastsTo tells a member of the own screen
    // only when both say it is running.
    roomScreenOwner = m_host.OwnUid();
    screenBroadcasting = 1;
    CheckMenuCommand(ID_BROADCAST_SCREEN, true);
}

namespace {

bool Running(const CVideoMeetDlg& room, int kind)
{
    return kind == MEDIA_ROOM_AUDIO ? room.audioBroadcasting == 1 : room.videoBroadcasting == 1;
}

} // namespace

// A broadcast right the host gave: what it opens, and the links of the question put to the user.
struct CVideoMeetDlg::GrantText {
    // Travels in the links of the question; AnswerGrantOffer finds the grant by it, and
    // WithdrawGrantOffers disables the links by it.
    const char* code;
    bool audio;
    bool video;
    // Fills %1 in the messages, as devices fills %2; see Labelled.
    const char* label;
    const char* devices;
};

namespace {

using GrantText = CVideoMeetDlg::GrantText;

// GrantOf picks by position: 0 both media, 1 audio only, 2 video only. Keep the order.
constexpr GrantText kGrants[] = {
    {"GRTALL", true, true, "广播视音频", "摄像头和麦克风"},
    {"GRTAUD", true, false, "广播音频", "麦克风"},
    {"GRTVID", false, true, "广播视频", "摄像头"},
};

// Puts the label for %1 and the devices for %2, then converts to GBK: "您开始了%1。" with the GRTAUD
// entry becomes "您开始了广播音频。".
std::string Labelled(const char* utf8, const GrantText& grant)
{
    return QStringToGbk(QString::fromUtf8(utf8).arg(QString::fromUtf8(grant.label), QString::fromUtf8(grant.devices)));
}

} // namespace

// Neither flag set means both media, as for "shrall", "giveVA" and "cancelVA".
const CVideoMeetDlg::GrantText& CVideoMeetDlg::GrantOf(bool audioOnly, bool videoOnly)
{
    return audioOnly ? kGrants[1] : videoOnly ? kGrants[2] : kGrants[0];
}

// Starts only what the grant covers and what is not yet running: a grant for both while audio is
// on sends one switch, for video, and starts only that.
void CVideoMeetDlg::StartGrantedBroadcast(const GrantText& grant)
{
    for (const RoomMediumText* medium : {&kVideoText, &kAudioText}) {
        const bool wanted = medium->kind == MEDIA_ROOM_AUDIO ? grant.audio : grant.video;
        if (!wanted || Running(*this, medium->kind))
            continue;
        SendSwitch(medium->subcmd, 1);
        RoomMedium(medium->kind, true);
    }
    MarkAvCommands();
}

// The room's setting for audio and video requests answers the host's grant as it answers a member's request.
void CVideoMeetDlg::OfferGrantedBroadcast(const GrantText& grant, std::uint32_t hostUid)
{
    // Mode 1 starts at once, mode 2 declines with a message, and any other value asks the user
    // through the two links below.
    switch (ClampRequestMode(settings.autoAvRequests)) {
    case 1:
        AppendAlert(Gbk("系统消息："),
                    Labelled("主持人授予了您 %1 的权限，系统按您的会议设置自动开始了广播。\r\n", grant));
        StartGrantedBroadcast(grant);
        return;
    case 2:
        AppendAlert(Gbk("系统消息："),
                    Labelled("主持人授予了您 %1 的权限，系统按您的会议设置自动谢绝，没有打开您的%2。\r\n", grant));
        return;
    default:
        break;
    }
    // Both targets carry the grant's code and the host's uid and differ only in the '0' for start
    // and '1' for decline. If either cannot be built, no question appears at all, so the user
    // never sees half of it.
    char start[64] = {};
    char decline[64] = {};
    if (!BuildChatLinkTarget(start, sizeof start, grant.code, "000000", static_cast<long>(hostUid), '0', 0, "")
        || !BuildChatLinkTarget(decline, sizeof decline, grant.code, "000000", static_cast<long>(hostUid), '1', 0, ""))
        return;
    FlashCaption();
    AppendSystemText(Labelled("主持人授予了您 %1 的权限，开始广播会打开您的%2，您是要 ", grant));
    AppendLink(Gbk("开始广播"), start);
    AppendSystemText(Gbk(" 还是 "));
    AppendLink(Gbk("暂不广播"), decline);
    AppendSystemText(Gbk("？\r\n"));
}

// Disables each open offer that contains a revoked medium. Revoking audio takes away the links of
// GRTALL and GRTAUD, and those of GRTVID stay usable.
void CVideoMeetDlg::WithdrawGrantOffers(const GrantText& revoked, std::uint32_t hostUid)
{
    for (const GrantText& grant : kGrants) {
        if ((revoked.audio && grant.audio) || (revoked.video && grant.video))
            DisableLinksByCode(grant.code, hostUid);
    }
}

// Returns true when the code belongs to a grant, also when the user declined or the host check
// failed; false tells the caller that the link is of another kind.
bool CVideoMeetDlg::AnswerGrantOffer(const char* code, std::uint32_t hostUid, bool accept)
{
    for (const GrantText& grant : kGrants) {
        if (std::strcmp(code, grant.code) != 0)
            continue;
        if (!accept) {
            AppendText(Labelled("您暂不%1，需要时请再向主持人申请。\r\n", grant), kRed, false);
            return true;
        }
        // The uid comes from the link, and time may have passed since the offer, so FromHost
        // decides again before the camera or microphone opens.
        if (!FromHost(hostUid, code))
            return true;
        AppendText(Labelled("您开始了%1。\r\n", grant), kRed, false);
        StartGrantedBroadcast(grant);
        return true;
    }
    return false;
}

// The own audio-only or video-only command: a running broadcast stops; a host starts it, an attendee applies.
void CVideoMeetDlg::OnRoomMediumCommand(const RoomMediumText& medium)
{
    if (Running(*this, medium.kind)) {
        AppendText(Gbk(medium.stopped), kRed, false);
        // On a stop the stream ends before the switch goes out; on a start the switch goes first.
        RoomMedium(medium.kind, false);
        SendSwitch(medium.subcmd, 0);
    } else if (localIsHost == 1) {
        AppendText(Gbk(medium.started), kRed, false);
        SendSwitch(medium.subcmd, 1);
        RoomMedium(medium.kind, true);
    } else {
        if (hostList.empty()) {
            AppendText(Gbk(medium.noHost), kRed, false);
            return;
        }
        const std::uint32_t hostUid = hostList.front()->user.uid;
        if (SendMeetingAskSpeak(roomId, hostUid, medium.application)) {
            AppendNotice(Gbk(medium.applied));
            ShowPendingNotice(2, hostUid, medium.object);
        }
        // An application changes no broadcasting flag, so the menu marks stay as they are.
        return;
    }
    MarkAvCommands();
}

void CVideoMeetDlg::OnBroadcastAudio()
{
    OnRoomMediumCommand(kAudioText);
}

void CVideoMeetDlg::OnBroadcastVideo()
{
    OnRoomMediumCommand(kVideoText);
}

// One running medium is enough to make this a stop. With only audio on, the first use ends audio
// and starts nothing; the next one starts both for a host or applies for both for an attendee.
void CVideoMeetDlg::OnBroadcastAv()
{
    bool stopped = false;
    for (const RoomMediumText* medium : {&kVideoText, &kAudioText}) {
        if (!Running(*this, medium->kind))
            continue;
        AppendText(Gbk(medium->stopped), kRed, false);
        RoomMedium(medium->kind, false);
        SendSwitch(medium->subcmd, 0);
        stopped = true;
    }
    if (stopped) {
        MarkAvCommands();
        return;
    }
    if (localIsHost == 1) {
        // Nothing is running here, since the loop above returns after any stop, so no check per
        // medium is needed.
        for (const RoomMediumText* medium : {&kVideoText, &kAudioText}) {
            AppendText(Gbk(medium->started), kRed, false);
            SendSwitch(medium->subcmd, 1);
            RoomMedium(medium->kind, true);
        }
        MarkAvCommands();
        return;
    }
    if (hostList.empty()) {
        AppendText(Gbk("已经没有主持人，无法申请广播视音频。\r\n"), kRed, false);
        return;
    }
    const std::uint32_t hostUid = hostList.front()->user.uid;
    if (SendMeetingAskSpeak(roomId, hostUid, "shrall")) {
        AppendNotice(Gbk("您已经向主持人申请广播视音频，"));
        ShowPendingNotice(2, hostUid, "all");
    }
}

void CVideoMeetDlg::OnToggleWhiteboardRight()
{
    const std::uint32_t uid = SelectedMemberUid();
    ConferenceMember* member = uid != 0 ? FindMember(uid) : nullptr;
    if (localIsHost != 1 || !member || uid == m_host.OwnUid())
        return;
    // The right follows this command as well as the member's own whiteboard notices, because
    // OnWhiteBoardBroadcast writes the same field.
    const bool revoke = member->wbBroadcastRight == 1;
    SendMeetingGrantSpeak(roomId, uid, revoke ? "cancelwdb" : "givewdb", 0, 0);
    member->wbBroadcastRight = revoke ? 0 : 1;
    AppendAlert(Gbk("系统提示："), Gbk(revoke ? "你取消了 " : "你授予了 ") + SelectedMemberText() +
                                       Gbk(" 广播白板的权限。\r\n"));
}

// Sends the withdrawal whatever wbBroadcastRight says, unlike the toggle above.
void CVideoMeetDlg::OnRevokeWhiteboardRight()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (localIsHost != 1 || uid == 0 || uid == m_host.OwnUid())
        return;
    SendMeetingGrantSpeak(roomId, uid, "cancelwdb", 0, 0);
    AppendAlert(Gbk("系统提示："), Gbk("您取消了 ") + SelectedMemberText() + Gbk(" 广播白板的权限。\r\n"));
}

// Applies only to the member whose screen is being broadcast. The screen is marked free at once,
// without waiting for the member's own notice, so a host can start right after.
void CVideoMeetDlg::OnRevokeScreenRight()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (localIsHost != 1 || uid == 0 || uid == m_host.OwnUid() || uid != roomScreenOwner)
        return;
    AppendSystemText(Gbk("您取消了 ") + SelectedMemberText() + Gbk(" 广播屏幕的权限。\r\n"));
    SendMeetingGrantSpeak(roomId, uid, "cancelsrn", 0, 0);
    roomScreenOwner = 0;
    roomScreenBusy = 0;
}

void CVideoMeetDlg::OnToggleAvRight()
{
    const std::uint32_t uid = SelectedMemberUid();
    const ConferenceMember* member = uid != 0 ? FindMember(uid) : nullptr;
    if (localIsHost != 1 || !member || uid == m_host.OwnUid() || member->isHost == 1)
        return;
    // Either medium on makes this a withdrawal, and "cancelVA" covers both; the right is given
    // only while neither is on.
    const bool revoke = member->recvVideoBroadcast == 1 || member->recvAudioBroadcast == 1;
    SendMeetingGrantSpeak(roomId, uid, revoke ? "cancelVA" : "giveVA", 0, 0);
    AppendAlert(Gbk("系统提示："), Gbk(revoke ? "你取消了 " : "你授予了 ") + SelectedMemberText() +
                                       Gbk(" 广播视音频的权限。\r\n"));
}

// Applies a host's answer, grant or withdrawal to the own broadcasts. The "shr" words answer an
// application and depend on resultYes, while the "give" and "cancel" words are the host's own
// decisions and ignore it. Most branches only choose cancelCode and leave the clean-up of links
// and pending requests to the end; the screen grant does its own and returns early. The result is
// 0 only when a granted screen cannot start.
int CVideoMeetDlg::OnBroadcastControl(const MeetingControlRecord& record)
{
    const std::string_view sub = record.subcmd;
    const bool yes = record.resultYes != 0;
    const auto line = [this](const char* text) { AppendAlert(Gbk("系统消息："), Gbk(text)); };
    const char* cancelCode = "CRBALL";
    if (sub == "shrwdb" || sub == "givewdb") {
        cancelCode = "CRBWBD";
        if (sub == "givewdb" || yes) {
            line(sub == "givewdb" ? "主持人授予了您 广播白板 的权限，您可以使用会议白板了.\r\n"
                                  : "主持人批准了您 广播白板，您可以使用会议白板了.\r\n");
            wbBroadcasting = 1;
            SendSwitch("brdwbd", 1);
            SendHeldBoard();
        } else {
            wbBroadcasting = 0;
            line("主持人未批准您的 广播白板 的申请.\r\n");
            SendSwitch("brdwbd", 0);
        }
        CheckMenuCommand(ID_BROADCAST_WHITEBOARD, wbBroadcasting == 1);
    } else if (sub == "cancelwdb") {
        cancelCode = "CRBWBD";
        line("主持人取消了您 广播白板 的权限或者未批准您的申请.\r\n");
        if (wbBroadcasting == 1)
            SendSwitch("brdwbd", 0);
        wbBroadcasting = 0;
        CheckMenuCommand(ID_BROADCAST_WHITEBOARD, false);
    } else if ((sub == "shrscrn" && yes) || sub == "givesrn") {
        // The own screen goes out only when the user asked to broadcast it.
        const bool asked = IsRequestPending("CRBSRN", record.src);
        // The pending state is read before this clean-up, which uses the application up: a repeat
        // of the same grant then counts as not asked for.
        DisableLinksByCode("CRBSRN", record.src);
        m_pendingRequests.erase({"CRBSRN", record.src});
        if (!asked) {
            qCWarning(lcMeeting) << "screen broadcast right" << record.subcmd << "from" << record.src
                                 << "without an application of ours; no screen is sent";
            return 1;
        }
        // The application is already used up at this point, so after a failure here the user has
        // to apply again.
        if (!CanStartScreenSend())
            return 0;
        StartRoomScreenSend();
        ResetRoomScreenEntry();
        roomScreenBusy = 1;
        screenBroadcasting = 1;
        roomScreenOwner = m_host.OwnUid();
        SendSwitch("brdscrn", 1);
        CheckMenuCommand(ID_BROADCAST_SCREEN, true);
        line(sub == "givesrn" ? "主持人授予了您 广播屏幕 的权限，您可以使用广播屏幕了.\r\n"
                              : "主持人批准了您 广播屏幕，您可以广播屏幕了.\r\n");
        return 1;
    } else if (sub == "shrscrn") {
        cancelCode = "CRBSRN";
        screenBroadcasting = 0;
        CheckMenuCommand(ID_BROADCAST_SCREEN, false);
        line("主持人未批准您的 广播屏幕 的申请.\r\n");
    } else if (sub == "cancelsrn") {
        cancelCode = "CRBSRN";
        line("主持人取消了您 广播屏幕 的权限或者未批准您的申请.\r\n");
        CheckMenuCommand(ID_BROADCAST_SCREEN, false);
        // Stream and switch are touched only if the own screen was going out; for a mere refusal
        // the message and the reset flags are enough.
        if (screenBroadcasting == 1) {
            StopRoomScreenSend();
            SendSwitch("brdscrn", 0);
        }
        screenBroadcasting = 0;
        roomScreenOwner = 0;
    } else {
        // Words naming one medium set one flag, the rest leave both false and mean both media.
        // "giveVd" gives CRBVID and the GRTVID entry; "giveVA" gives CRBALL and GRTALL.
        const bool audio = sub == "shraudio" || sub == "giveAd" || sub == "cancelAd";
        const bool video = sub == "shrvideo" || sub == "giveVd" || sub == "cancelVd";
        cancelCode = audio ? "CRBAUD" : video ? "CRBVID" : "CRBALL";
        const bool grant = sub.starts_with("give") || (sub.starts_with("shr") && yes);
        const bool cancel = sub.starts_with("cancel");
        const bool refused = sub.starts_with("shr") && !yes;
        const GrantText& granted = GrantOf(audio, video);
        // The application is looked up under exactly this code and this host, so a grant of
        // another scope than the one applied for is put to the user as a question.
        if (grant && !IsRequestPending(cancelCode, record.src)) {
            // Nobody asked for it here: the camera and the microphone open only as the user decides.
            OfferGrantedBroadcast(granted, record.src);
        } else if (grant) {
            line(sub == "giveAd"    ? "主持人授予了您 广播音频 的权限，您可以广播音频了.\r\n"
                 : sub == "giveVd"  ? "主持人授予了您 广播视频 的权限，您可以广播视频了.\r\n"
                 : sub == "giveVA"  ? "主持人授予了您 广播视音频 的权限，您可以广播视音频了.\r\n"
                 : audio            ? "主持人批准了您 广播音频，您可以广播音频了.\r\n"
                 : video            ? "主持人批准了您 广播视频，您可以广播视频了.\r\n"
                                    : "主持人批准了您 广播视音频，您可以广播视音频了.\r\n");
            StartGrantedBroadcast(granted);
        } else if (cancel) {
            // Open offers go first, so that a link from before the withdrawal cannot start the
            // broadcast again.
            WithdrawGrantOffers(granted, record.src);
            for (const RoomMediumText* medium : {&kVideoText, &kAudioText}) {
                // Skips the medium the withdrawal does not name: "cancelAd" leaves video running,
                // and "cancelVA" skips neither.
                if ((medium->kind == MEDIA_ROOM_AUDIO && video) || (medium->kind == MEDIA_ROOM_VIDEO && audio))
                    continue;
                // Asked before RoomMedium stops the stream, so that the switch goes out only for a
                // broadcast that was on.
                if (Running(*this, medium->kind))
                    SendSwitch(medium->subcmd, 0);
                RoomMedium(medium->kind, false);
            }
            line(audio   ? "主持人取消了您 广播音频 的权限或者未批准您的申请.\r\n"
                 : video ? "主持人取消了您 广播视频 的权限或者未批准您的申请.\r\n"
                         : "主持人取消了您 广播视音频 的权限或者未批准您的申请.\r\n");
        } else if (refused) {
            line(audio   ? "主持人未批准您的 广播音频 的申请.\r\n"
                 : video ? "主持人未批准您的 广播视频 的申请.\r\n"
                         : "主持人未批准您的 广播视音频 的申请.\r\n");
        }
        MarkAvCommands();
    }
    // The host has decided, so the links belonging to the application go dead and a later
    // application can be made afresh.
    DisableLinksByCode(cancelCode, record.src);
    m_pendingRequests.erase({cancelCode, record.src});
    return 1;
}

// The text is joined directly to the display name, which is why the callers' texts begin with a
// space.
void CVideoMeetDlg::BroadcastNotice(std::uint32_t uid, const char* text)
{
    AppendAlert(Gbk("系统公告："), m_host.UserDisplayName(uid) + Gbk(text));
    FlashCaption();
}

// Takes notices only from other members in the list; the own uid or an unknown one is logged and
// dropped with 0, before any state changes.
int CVideoMeetDlg::OnScreenBroadcast(std::uint32_t uid, int on)
{
    ConferenceMember* member = uid != m_host.OwnUid() ? FindMember(uid) : nullptr;
    if (!member) {
        qCWarning(lcMeeting) << "screen broadcast notice from" << uid << ", who is no other member; dropped";
        return 0;
    }
    if (on) {
        // The latest member to announce a screen becomes its owner, even if another was recorded
        // before.
        roomScreenBusy = 1;
        roomScreenOwner = uid;
        ResetRoomScreenEntry();
    } else if (roomScreenOwner == uid) {
        // Only the recorded owner frees the screen. If member 5 stops while 8 is the owner, the
        // room stays busy with 8.
        roomScreenBusy = 0;
        roomScreenOwner = 0;
    }
    member->screenBroadcastFlag = on ? 1 : 0;
    BroadcastNotice(uid, on ? " 正在广播屏幕，请点击广播屏幕查看。 \r\n" : " 取消了广播屏幕。 \r\n");
    ForwardScreenState(on ? 1 : 0);
    return 1;
}

int CVideoMeetDlg::OnWhiteBoardBroadcast(std::uint32_t uid, int on)
{
    ConferenceMember* member = uid != m_host.OwnUid() ? FindMember(uid) : nullptr;
    if (!member) {
        qCWarning(lcMeeting) << "whiteboard broadcast notice from" << uid << ", who is no other member; dropped";
        return 0;
    }
    member->wbBroadcastRight = on ? 1 : 0;
    BroadcastNotice(uid, on ? " 正在广播白板，请点击白板查看。 \r\n" : " 取消了广播白板。 \r\n");
    return 1;
}

// The notice also drives the receiving side: a switch on opens the member's stream and a switch
// off closes it. A kind that is neither room audio nor room video opens nothing, and its notice
// shows the name alone.
int CVideoMeetDlg::OnAvBroadcast(std::uint32_t uid, int on, int kind)
{
    if (uid == m_host.OwnUid() || !FindMember(uid)) {
        qCWarning(lcMeeting) << "broadcast notice" << kind << "from" << uid << ", who is no other member; dropped";
        return 0;
    }
    const char* text = "";
    if (kind == MEDIA_ROOM_AUDIO || kind == MEDIA_ROOM_VIDEO) {
        const bool audio = kind == MEDIA_ROOM_AUDIO;
        text = on ? (audio ? " 正在广播音频。 \r\n" : " 正在广播视频。 \r\n")
                  : (audio ? " 取消了广播音频。 \r\n" : " 取消了广播视频。 \r\n");
        if (on)
            StartReceiveMedia(uid, {}, kind);
        else
            StopReceiveMedia(uid, kind);
    }
    BroadcastNotice(uid, text);
    return 1;
}

// Repeats the switches of the running own broadcasts to a single member, and for the whiteboard
// sends the board as well. Nothing is sent for broadcasts that are off, so the receiver gets no
// "off" notices from here.
void CVideoMeetDlg::AnnounceBroadcastsTo(std::uint32_t uid)
{
    if (uid == m_host.OwnUid())
        return;
    if (wbBroadcasting == 1) {
        SendSwitch("brdwbd", 1, uid);
        SendOwnBoardTo(uid);
    }
    if (roomScreenOwner == m_host.OwnUid() && screenBroadcasting == 1)
        SendSwitch("brdscrn", 1, uid);
    if (audioBroadcasting == 1)
        SendSwitch("brdaudio", 1, uid);
    if (videoBroadcasting == 1)
        SendSwitch("brdvideo", 1, uid);
}

void CVideoMeetDlg::ForgetMemberViews(std::uint32_t uid)
{
    // In roomScreenOwner 0 means nobody, so uid 0 must not match it. Freeing the screen here keeps
    // a member who is gone from blocking a host's own screen broadcast.
    if (uid != 0 && roomScreenOwner == uid) {
        roomScreenBusy = 0;
        roomScreenOwner = 0;
    }
    // The views below belong to one member, and uid 0 names none.
    if (uid == 0)
        return;
    CloseView(VIEW_WHITEBOARD, uid, 1);
    CloseView(VIEW_SCREEN, uid, 0);
    CloseView(VIEW_SCREEN, uid, 1);
}
