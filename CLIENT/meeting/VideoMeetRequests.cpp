/*
 * Negotiates media between the local user and one other member: audio, video, both together,
 * screen and whiteboard. An own request is sent as a control message and noted in
 * m_pendingRequests together with a cancel link; the member's answer comes back through
 * OnAvRequest to OnRequestAnswer, which starts the medium only if that note is still there. An
 * incoming request is refused when the stream limit is reached, answered automatically or shown as
 * a prompt with two links, which AnswerLinkRequest resolves. The command tables share their
 * six-letter codes, so a code changed in one of them must be changed in the others.
 */
#include "VideoMeetDlg.h"

#include "ChatLink.h"
#include "ChatRichEd.h"
#include "GbkText.h"
#include "MeetingRequests.h"
#include "MessageBoxes.h"
#include "TreeCtrlEx.h"

#include <QLoggingCategory>
#include <QScrollBar>
#include <QTreeWidgetItem>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr COLORREF kRed = 255;
constexpr char kSecondCode[] = "000000";
constexpr UINT IDS_SEND_FULL = 32885;
constexpr UINT IDS_RECV_FULL = 32886;
constexpr UINT IDS_WARNING = 32829;

// The values index kMedia, so the order here and the row order there must stay the same.
enum Medium { kAll, kVideo, kAudio, kScreen, kWhiteboard, kMediumCount };

// What one medium is called in messages and links. The whiteboard's "share" is a request to receive, seen
// from the member asked: its prompt and cancel codes sit in those columns.
struct MediumInfo {
    const char* object;
    // The name used when a request is cancelled. It differs from object for the screen: "scrnshr"
    // in requests and answers, "scrn" in cancellations.
    const char* cancelObject;
    const char* label;
    // Code of the prompt links shown when a member asks the local user to receive; askedSendCode
    // is the same for a request to send.
    const char* askedRecvCode;
    const char* askedSendCode;
    // Code under which an own request to receive waits in m_pendingRequests; cancelSendCode does
    // the same for an own request to send.
    const char* cancelRecvCode;
    const char* cancelSendCode;
    // The kinds are read only behind IsStream, so the -1 of the screen and whiteboard rows never
    // reaches the media calls.
    int recvKind;
    int sendKind;
    // The stream type of the member link an accepted prompt makes sure of; 0 for none.
    int linkType;
};

constexpr MediumInfo kMedia[kMediumCount] = {
    {"all", "all", "视频和音频", "FAVALL", "TAVALL", "CRRALL", "CRSALL", MEDIA_RECV_AV, MEDIA_SEND_AV, 11},
    {"video", "video", "视频", "FVIDEO", "TVIDEO", "CRRVID", "CRSVID", MEDIA_RECV_VIDEO, MEDIA_SEND_VIDEO, 12},
    {"audio", "audio", "音频", "FAUDIO", "TAUDIO", "CRRAUD", "CRSAUD", MEDIA_RECV_AUDIO, MEDIA_SEND_AUDIO, 11},
    {"scrnshr", "scrn", "屏幕", "FRSCRN", "TSSCRN", "CRRSRN", "CRSSRN", -1, -1, 14},
    {"wbd", "wbd", "白板", "FWBSHR", "", "", "CRSWBD", -1, -1, 0},
};

// Matches the request name only, so "scrn" gives -1 while "scrnshr" gives kScreen.
int MediumOfObject(const char* object)
{
    for (int i = 0; i < kMediumCount; ++i) {
        if (std::strcmp(object, kMedia[i].object) == 0)
            return i;
    }
    return -1;
}

// These media are started and stopped by kind and count against the stream limits; the screen and
// the whiteboard are handled as views instead.
bool IsStream(int medium)
{
    return medium == kAll || medium == kVideo || medium == kAudio;
}

// A UTF-8 text with its %1.. places filled by GBK arguments in one pass (a name holding "%2" stays as it is), as GBK.
std::string Fill(const char* utf8, std::initializer_list<std::string_view> args)
{
    // Converting before the scan is harmless: the second byte of a GBK character is at least 0x40,
    // so it can never look like '%' (0x25).
    const std::string text = Utf8ToGbk(utf8);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The digit becomes an index: '1' gives 0 and '2' gives 1. A '0' gives -1, which turns
        // into a huge unsigned value and fails the range check, so "%0" stays as text. A '%' in
        // the last position gets args.size() and is copied too. Only one digit is read, so "%10"
        // would be the first argument followed by "0".
        const std::size_t index = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : args.size();
        if (text[i] == '%' && index < args.size()) {
            out += *(args.begin() + index);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

std::string LabelOf(int medium)
{
    return Gbk(kMedia[medium].label);
}

// The audio-and-video texts end in "。", those of the single media in ".".
const char* Ending(int medium)
{
    return medium == kAll ? " 。\r\n" : " .\r\n";
}

// Returns a temporary; callers that pass its c_str() must use it within the same expression, as
// the Fill calls below do.
std::string WithEnding(const char* utf8, int medium)
{
    return std::string(utf8) + Ending(medium);
}

bool LinkField(std::string_view link, std::size_t at, std::size_t length, std::string& out)
{
    // The length check comes first because substr throws when the start lies beyond the end. On
    // failure out is left unchanged.
    if (link.size() < at + length)
        return false;
    out = std::string(link.substr(at, length));
    return true;
}

} // namespace

struct CVideoMeetDlg::MediumRequest {
    int medium;
    bool receive; // asking the member to send to the local user
    // The media kind whose activity turns the command from a request into a stop.
    int activeKind;
    const char* startText;
    // May be nullptr, in which case stopping prints no line.
    const char* stopText;
    bool busyChecked; // only the audio-and-video commands report an unsent message
};

// Without a text view the link is silently left out; the other link helpers behave the same way.
void CVideoMeetDlg::AppendLink(std::string_view label, const char* target)
{
    if (CChatRichEd* view = TextView())
        view->AppendLink(label, target, view->LinkFormat(), true);
}

void CVideoMeetDlg::DisableLinksByCode(const char* code, std::uint32_t uid)
{
    if (CChatRichEd* view = TextView())
        view->DisableLinksByCode(code, static_cast<long>(uid));
}

void CVideoMeetDlg::DisableLinksOfPrompt(const char* link)
{
    if (CChatRichEd* view = TextView())
        view->DisableLinksOfPrompt(link);
}

// A pending request is identified by its cancel code and the uid, so requests to different
// members, or in different directions, wait independently.
bool CVideoMeetDlg::IsRequestPending(const char* cancelCode, std::uint32_t uid) const
{
    return m_pendingRequests.count({cancelCode, uid}) != 0;
}

// Tests the limit of one outgoing screen and tells the user when it is reached, so callers just
// return on 0. It does not reserve the place, which is why it is asked again when an answer
// arrives.
int CVideoMeetDlg::CanStartScreenSend()
{
    if (screenSendCount < 1)
        return 1;
    AppendAlert(Gbk("系统消息："), Gbk("您同时只能向一个用户发送屏幕。\r\n"));
    return 0;
}

void CVideoMeetDlg::ReleaseScreenSend()
{
    // The lower bound keeps a surplus release from making the count negative, which would let more
    // than one screen send pass the check later.
    if (screenSendCount > 0)
        --screenSendCount;
}

// A member who is already broadcasting the screen to the room need not be asked for it; other
// members can still be asked.
int CVideoMeetDlg::CanRequestScreenFrom(std::uint32_t uid)
{
    if (roomScreenBusy == 1 && roomScreenOwner == uid) {
        AppendAlert(Gbk("系统消息："), Gbk("对方正在广播屏幕。\r\n"));
        return 0;
    }
    return 1;
}

// Completes the line begun by the caller with a cancel link and records the request as pending.
// The kind selects the row of codes: 0 for own sending, 1 for receiving, 2 for broadcasting; 3 is
// the application to speak, which ignores object. Kind 1 with "video" gives kCodes[1][1],
// "CRRVID".
void CVideoMeetDlg::ShowPendingNotice(int kind, std::uint32_t uid, const char* object)
{
    static constexpr const char* kObjects[] = {"audio", "video", "wbd", "scrn", "all"};
    // The columns follow the order of kObjects. The codes must equal the cancel codes in kMedia,
    // because OnRequestAnswer looks the request up by those.
    static constexpr const char* kCodes[3][5] = {{"CRSAUD", "CRSVID", "CRSWBD", "CRSSRN", "CRSALL"},
                                                 {"CRRAUD", "CRRVID", "CRRWBD", "CRRSRN", "CRRALL"},
                                                 {"CRBAUD", "CRBVID", "CRBWBD", "CRBSRN", "CRBALL"}};
    AppendSystemText(Gbk("请等待回应或者 "));
    const char* code = nullptr;
    if (kind == 3)
        code = "CRASAY";
    for (int i = 0; kind >= 0 && kind < 3 && i < 5; ++i) {
        if (std::strcmp(object, kObjects[i]) == 0)
            code = kCodes[kind][i];
    }
    if (!code)
        return;
    // Recorded before the link is built, so an answer is still accepted if the link could not be
    // made.
    m_pendingRequests.insert({code, uid});
    char target[64] = {};
    if (BuildChatLinkTarget(target, sizeof target, code, kSecondCode, static_cast<long>(uid), '0', 0, ""))
        AppendLink(Gbk("取消"), target);
    AppendSystemText(Gbk(" 该请求。\r\n"));
}

std::uint32_t CVideoMeetDlg::SelectedMemberUid() const
{
    const QTreeWidgetItem* item = m_tree ? m_tree->currentItem() : nullptr;
    // The two group nodes have no parent and yield 0, the same as no selection; callers take 0 as
    // nothing to do.
    return item && item->parent() ? item->data(0, Qt::UserRole).toUInt() : 0;
}

std::string CVideoMeetDlg::SelectedMemberText() const
{
    const QTreeWidgetItem* item = m_tree ? m_tree->currentItem() : nullptr;
    return item ? QStringToGbk(item->text(0)) : std::string();
}

// Acts as a toggle for the selected member: if the medium already runs in that direction it is
// stopped, otherwise it is requested. Nothing starts here; that waits for the member's answer in
// OnRequestAnswer.
void CVideoMeetDlg::RequestMedium(const MediumRequest& request)
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0 || uid == m_host.OwnUid())
        return;
    const MediumInfo& info = kMedia[request.medium];
    const std::string itemText = SelectedMemberText();
    if (IsMediaActive(uid, request.activeKind)) {
        const char* stop = request.receive ? "stoprecv" : "stopsend";
        // The last two arguments are request and result: 1, 0 marks a request or stop notice, 0, 1
        // an acceptance and 0, 0 a refusal.
        const int sent = SendMeetingControl(roomId, uid, stop, info.object, 1, 0);
        if (request.busyChecked && !sent) {
            AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
            return;
        }
        if (request.stopText)
            AppendText(Fill(request.stopText, {itemText}), kRed, false);
        // The last parameter means sending, hence the negation of receive.
        StopMediumWith(request.medium, uid, !request.receive);
        return;
    }
    // Limits are checked before anything is sent. Stopping is handled above, so a full set of
    // streams can still be reduced.
    if (IsStream(request.medium)) {
        if (request.receive && recvStreamCount >= MAX_RECV_STREAMS) {
            ResMessageBox(IDS_RECV_FULL, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (!request.receive && sendStreamCount >= MAX_SEND_STREAMS) {
            ResMessageBox(IDS_SEND_FULL, IDS_WARNING, this, MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    // The subcommand is worded for the member who gets it: to receive a medium, the local user
    // tells the other side to "send".
    const int sent = SendMeetingControl(roomId, uid, request.receive ? "send" : "recv", info.object, 1, 0);
    if (request.busyChecked && !sent) {
        AppendAlert(Gbk("系统提示："), Gbk("网络繁忙，请稍后在进行此操作。\r\n"));
        return;
    }
    AppendSystemText(Fill(request.startText, {itemText}));
    ShowPendingNotice(request.receive ? 1 : 0, uid, info.cancelObject);
}

void CVideoMeetDlg::OnRequestReceiveAv()
{
    // With nullptr as stop text, ending the reception prints no line of its own.
    RequestMedium({kAll, true, MEDIA_RECV_AV, "您正请求接收来自 %1 的视频和音频，", nullptr, true});
}

void CVideoMeetDlg::OnRequestSendAv()
{
    RequestMedium({kAll, false, MEDIA_SEND_AV, "您正请求向 %1 发送视频和音频，", "您取消了向 %1 发送视频和音频。\r\n", true});
}

void CVideoMeetDlg::OnRequestReceiveAudio()
{
    RequestMedium({kAudio, true, MEDIA_RECV_AUDIO, "您正请求接收来自 %1 的音频，", "您取消了接收来自 %1 的音频。\r\n", false});
}

void CVideoMeetDlg::OnRequestReceiveVideo()
{
    RequestMedium({kVideo, true, MEDIA_RECV_VIDEO, "您正请求接收来自 %1 的视频，", "您取消了接收来自 %1 的视频。\r\n", false});
}

void CVideoMeetDlg::OnRequestSendAudio()
{
    RequestMedium({kAudio, false, MEDIA_SEND_AUDIO, "您正请求向 %1 发送音频，", "您取消了向 %1 发送音频。\r\n", false});
}

void CVideoMeetDlg::OnRequestSendVideo()
{
    RequestMedium({kVideo, false, MEDIA_SEND_VIDEO, "您正请求向 %1 发送视频，", "您取消了向 %1 发送视频。\r\n", false});
}

void CVideoMeetDlg::OnRequestSendScreen()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0 || uid == m_host.OwnUid())
        return;
    const std::string itemText = SelectedMemberText();
    // The last argument is the direction of the view: 1 for the screen sent to the member, 0 for
    // the one received from it. An open view means the command cancels.
    if (FindView(VIEW_SCREEN, uid, 1)) {
        AppendText(Fill("您取消了向 %1 发送屏幕。\r\n", {itemText}), kRed, false);
        SendMeetingControl(roomId, uid, "stopsend", "scrnshr", 1, 0);
        CloseView(VIEW_SCREEN, uid, 1);
        return;
    }
    // Comes after the cancel branch; checked earlier, the limit would keep the user from ending
    // the very transfer that fills it.
    if (!CanStartScreenSend())
        return;
    SendMeetingControl(roomId, uid, "recv", "scrnshr", 1, 0);
    AppendSystemText(Fill("您正在请求向 %1 发送屏幕，", {itemText}));
    ShowPendingNotice(0, uid, "scrn");
}

void CVideoMeetDlg::OnRequestReceiveScreen()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0 || uid == m_host.OwnUid())
        return;
    const std::string itemText = SelectedMemberText();
    if (FindView(VIEW_SCREEN, uid, 0)) {
        AppendText(Fill("您取消了接收来自 %1 的屏幕。\r\n", {itemText}), kRed, false);
        SendMeetingControl(roomId, uid, "stoprecv", "scrnshr", 1, 0);
        CloseView(VIEW_SCREEN, uid, 0);
        return;
    }
    if (!CanRequestScreenFrom(uid))
        return;
    SendMeetingControl(roomId, uid, "send", "scrnshr", 1, 0);
    AppendSystemText(Fill("您正请求接收 %1 的屏幕，", {itemText}));
    ShowPendingNotice(1, uid, "scrn");
}

void CVideoMeetDlg::OnRequestShareWhiteboard()
{
    const std::uint32_t uid = SelectedMemberUid();
    if (uid == 0 || uid == m_host.OwnUid())
        return;
    const std::string itemText = SelectedMemberText();
    if (FindView(VIEW_WHITEBOARD, uid, 1)) {
        AppendText(Fill("您取消了与 %1 共享白板。\r\n", {itemText}), kRed, false);
        SendMeetingControl(roomId, uid, "stopshr", "wbd", 1, 0);
        CloseView(VIEW_WHITEBOARD, uid, 1);
        return;
    }
    AppendSystemText(Fill("您正请求与 %1 共享白板，", {itemText}));
    // Kind 0 files the request under "CRSWBD", the cancelSendCode of the whiteboard row, and that
    // is where the answer to "share" is looked up.
    ShowPendingNotice(0, uid, "wbd");
    SendMeetingControl(roomId, uid, "share", "wbd", 1, 0);
}

// The common start for accepted requests, whichever side asked. For the whiteboard the sending
// flag has no effect, since both sides share one board.
void CVideoMeetDlg::StartMediumWith(int medium, std::uint32_t uid, const std::string& name, bool sending)
{
    const MediumInfo& info = kMedia[medium];
    if (IsStream(medium)) {
        if (sending)
            StartSendMedia(uid, name, info.sendKind);
        else
            StartReceiveMedia(uid, name, info.recvKind);
        return;
    }
    if (medium == kScreen)
        OpenScreenView(uid, name, sending ? 1 : 0);
    else
        OpenPrivateWhiteboard(uid, name, 0);
}

void CVideoMeetDlg::StopMediumWith(int medium, std::uint32_t uid, bool sending)
{
    const MediumInfo& info = kMedia[medium];
    if (IsStream(medium)) {
        if (sending)
            StopSendMedia(uid, info.sendKind);
        else
            StopReceiveMedia(uid, info.recvKind);
        return;
    }
    if (medium == kScreen)
        CloseView(VIEW_SCREEN, uid, sending ? 1 : 0);
    else
        CloseView(VIEW_WHITEBOARD, uid, 1);
}

// Entry for control messages from other members. Returns 0 when the message was ignored for an
// unknown object, sender or subcommand.
int CVideoMeetDlg::OnAvRequest(std::uint32_t uid, const char* subcmd, const char* object, int request, int result)
{
    // Cancellations go first because they may carry names such as "scrn" that MediumOfObject does
    // not know.
    if (std::strncmp(subcmd, "CR", 2) == 0)
        return OnPeerCancelled(uid, subcmd, object);
    const int medium = MediumOfObject(object);
    if (medium < 0) {
        qCInfo(lcMeeting) << "request" << subcmd << "of" << uid << "names the unknown object" << object << "; ignored";
        return 0;
    }
    return HandleMediumMessage(medium, uid, subcmd, request, result);
}

// Sorts a message into answer, stop notice or new request, in that order. The same subcommands
// serve for requests and answers, so the request flag has to be looked at before the subcommand.
int CVideoMeetDlg::HandleMediumMessage(int medium, std::uint32_t uid, const char* subcmd, int request, int result)
{
    if (!FindMember(uid)) {
        qCInfo(lcMeeting) << "request" << subcmd << "from" << uid << ", who is in neither list; ignored";
        return 0;
    }
    const std::string name = m_host.UserDisplayName(uid);
    const std::string_view sub = subcmd;
    const bool share = medium == kWhiteboard;
    if (request == 0) {
        // An answer repeats the subcommand of the request. "send" therefore answers an own wish to
        // receive, and "recv" or "share" an own wish to send or share.
        if (sub == "send" && !share)
            OnRequestAnswer(medium, uid, name, false, result);
        else if (sub == (share ? "share" : "recv"))
            OnRequestAnswer(medium, uid, name, true, result);
        else
            qCInfo(lcMeeting) << "answer" << subcmd << "from" << uid << "answers nothing; ignored";
        return 1;
    }
    if (sub == "stoprecv" || sub == "stopsend" || sub == "stopshr") {
        OnStopNotice(medium, uid, name, subcmd);
        return 1;
    }
    // Named from the local user's side: "recv" asks it to receive, "send" asks it to send. A
    // whiteboard knows only "share", which counts as receiving.
    const bool asksToReceive = share ? sub == "share" : sub == "recv";
    const bool asksToSend = !share && sub == "send";
    if (!asksToReceive && !asksToSend) {
        qCInfo(lcMeeting) << "request" << subcmd << "from" << uid << "is unknown; ignored";
        return 0;
    }
    const int mode = medium == kWhiteboard ? settings.autoWbRequests
                     : medium == kScreen   ? settings.autoScreenRequests
                                           : settings.autoAvRequests;
    // Tested before the request mode, so a full side refuses even when the user would otherwise be
    // prompted. The reply repeats the subcommand with request 0 and result 0.
    if (IsStream(medium) && (asksToReceive ? recvStreamCount >= MAX_RECV_STREAMS : sendStreamCount >= MAX_SEND_STREAMS)) {
        if (SendMeetingControl(roomId, uid, subcmd, kMedia[medium].object, 0, 0))
            AppendText(Fill(asksToReceive ? "您拒绝了来自 %1 的 %2 请求.原因：本地接收空间已满。\r\n"
                                          : "您拒绝了来自 %1 的 %2 请求.原因：本地发送空间已满。\r\n",
                            {name, LabelOf(medium)}),
                       kRed, false);
        return 1;
    }
    // Mode 0 leaves the decision to the user; the other modes are settled in AutoAnswer without
    // asking.
    if (ClampRequestMode(mode) == 0)
        PromptForRequest(medium, uid, name, asksToSend);
    else
        AutoAnswer(medium, uid, name, asksToSend, ClampRequestMode(mode));
    return 1;
}

void CVideoMeetDlg::PromptForRequest(int medium, std::uint32_t uid, const std::string& name, bool askedToSend)
{
    const char* text = nullptr;
    if (medium == kWhiteboard)
        text = "%1 请求您与对方共享 %2 ,您是要 ";
    else if (medium == kScreen)
        text = askedToSend ? "%1 请求您发送 %2 给对方,您是要 " : "%1 请求您接收对方的 %2 ,您是要 ";
    else
        text = askedToSend ? "%1请求您发送%2给对方 ,您是要 " : "%1请求您接收对方的 %2 ,您是要 ";
    // The whiteboard's empty askedSendCode is not picked here, because HandleMediumMessage never
    // sets asksToSend for it.
    const char* code = askedToSend ? kMedia[medium].askedSendCode : kMedia[medium].askedRecvCode;
    FlashCaption();
    AppendAnswerPrompt(Fill(text, {name, LabelOf(medium)}), code, uid);
}

// Both links carry the same code and uid and differ only in the flag, '0' to accept and '1' to
// refuse. Returns false when a target cannot be built; the text written up to then stays.
bool CVideoMeetDlg::AppendAnswerPrompt(const std::string& text, const char* code, std::uint32_t uid)
{
    char accept[64] = {};
    char refuse[64] = {};
    AppendSystemText(text);
    if (!BuildChatLinkTarget(accept, sizeof accept, code, kSecondCode, static_cast<long>(uid), '0', 0, ""))
        return false;
    AppendLink(Gbk("接收"), accept);
    AppendSystemText(Gbk("还是"));
    if (!BuildChatLinkTarget(refuse, sizeof refuse, code, kSecondCode, static_cast<long>(uid), '1', 0, ""))
        return false;
    AppendLink(Gbk("谢绝"), refuse);
    AppendSystemText(Gbk("该请求。\r\n"));
    return true;
}

void CVideoMeetDlg::AutoAnswer(int medium, std::uint32_t uid, const std::string& name, bool askedToSend, int mode)
{
    const MediumInfo& info = kMedia[medium];
    const char* subcmd = medium == kWhiteboard ? "share" : askedToSend ? "send" : "recv";
    const std::string label = LabelOf(medium);
    // Mode 2 refuses, and other values accept. The refusal is reported only if it could be sent.
    if (mode == 2) {
        if (SendMeetingControl(roomId, uid, subcmd, info.object, 0, 0))
            AppendText(Fill(medium == kAll ? "系统自动为您拒绝了来自 %1 的 %2 请求。\r\n"
                                           : "系统自动为您拒绝了来自 %1 的 %2 请求.\r\n",
                            {name, label}),
                       kRed, false);
        return;
    }
    if (askedToSend && medium == kScreen && !CanStartScreenSend())
        return;
    // The acceptance goes out before the medium starts, so nothing runs locally when the member
    // could not be told.
    if (!SendMeetingControl(roomId, uid, subcmd, info.object, 0, 1))
        return;
    StartMediumWith(medium, uid, name, askedToSend);
    if (askedToSend)
        AppendText(Fill(WithEnding("系统自动为您接受了 %1 的 %2 请求， 正准备发送 %3 给 %4", medium).c_str(),
                        {name, label, label, name}),
                   kRed, false);
    else
        AppendText(Fill(WithEnding("系统自动为您接收了来自 %1 的 %2", medium).c_str(), {name, label}), kRed, false);
}

void CVideoMeetDlg::OnStopNotice(int medium, std::uint32_t uid, const std::string& name, const char* subcmd)
{
    const std::string_view sub = subcmd;
    const std::string label = LabelOf(medium);
    if (medium == kWhiteboard) {
        // Whiteboard stops are taken only as "stopshr", and the other media refuse that word
        // below, so a mismatched notice closes nothing.
        if (sub != "stopshr")
            return;
        CloseView(VIEW_WHITEBOARD, uid, 1);
        AppendText(Fill("%1 停止与您的共享 %2 .\r\n", {name, label}), kRed, false);
        return;
    }
    if (sub == "stopshr")
        return;
    // The sender's own streams only: a stop names what runs between it and the local user.
    const bool stopsReceiving = sub == "stoprecv";
    // The directions are mirrored: when the member stops receiving, the local sending ends. A
    // "stoprecv" for video thus leads to StopSendMedia with MEDIA_SEND_VIDEO.
    StopMediumWith(medium, uid, stopsReceiving);
    AppendText(Fill(WithEnding(stopsReceiving ? "%1 停止接收您的 %2" : "%1 停止向您发送 %2", medium).c_str(),
                    {name, label}),
               kRed, false);
}

void CVideoMeetDlg::OnRequestAnswer(int medium, std::uint32_t uid, const std::string& name, bool toOwnSend, int result)
{
    const MediumInfo& info = kMedia[medium];
    const char* cancelCode = toOwnSend ? info.cancelSendCode : info.cancelRecvCode;
    // Only an answer to an own request that still waits may start anything.
    const bool pending = IsRequestPending(cancelCode, uid);
    if (medium == kScreen && toOwnSend) {
        DisableLinksByCode(cancelCode, uid);
        m_pendingRequests.erase({cancelCode, uid});
        // Another screen send may have begun while this request was waiting, so the limit is
        // tested again.
        if (!CanStartScreenSend())
            return;
    }
    if (!pending) {
        qCWarning(lcMeeting) << "answer" << (result ? "yes" : "no") << "of" << uid << "to" << info.object
                             << "with no such request of ours pending; ignored";
        return;
    }
    // For a screen send the entry is gone already, and erasing an absent key does nothing.
    // Removing it also makes a repeated answer end at the check above.
    m_pendingRequests.erase({cancelCode, uid});
    const std::string label = LabelOf(medium);
    if (result) {
        StartMediumWith(medium, uid, name, toOwnSend);
        if (medium == kWhiteboard)
            AppendText(Fill("%1 同意了您的 %2 请求 .\r\n", {name, label}), kRed, false);
        else
            AppendText(Fill(WithEnding(toOwnSend ? "%1 同意了您的 %2 请求，正准备发送 %3" : "%1 同意了您的 %2 请求，正准备接收 %3",
                                       medium)
                                .c_str(),
                            {name, label, label}),
                       kRed, false);
    } else {
        AppendText(Fill("%1 拒绝了您的 %2 请求。\r\n", {name, label}), kRed, false);
    }
    // The cancel link has no purpose once the answer is in, whether yes or no.
    DisableLinksByCode(cancelCode, uid);
}

// Handles a member withdrawing its own request: prints a line and disables the prompt links still
// offered for it. Returns 0 if the sender is no member or the combination is not in the table.
int CVideoMeetDlg::OnPeerCancelled(std::uint32_t uid, const char* subcmd, const char* object)
{
    struct Cancel {
        const char* subcmd;
        const char* object; // nullptr: any
        // The code of the prompt as shown here, so the direction flips: "CRsend" with "video"
        // disables the "FVIDEO" links, which offered to receive.
        const char* code;
        const char* line;
    };
    static constexpr Cancel kCancels[] = {
        {"CRsend", "audio", "FAUDIO", "对方取消了向您发送音频的请求。\r\n"},
        {"CRsend", "video", "FVIDEO", "对方取消了向您发送视频的请求。\r\n"},
        {"CRsend", "all", "FAVALL", "对方取消了向您发送视音频的请求。\r\n"},
        {"CRsend", "wbd", "FWBSHR", "对方取消了与您共享白板的请求。\r\n"},
        {"CRsend", "scrn", "FRSCRN", "对方取消了向您发送屏幕的请求。\r\n"},
        {"CRrecv", "audio", "TAUDIO", "对方取消了接收音频的请求。\r\n"},
        {"CRrecv", "all", "TAVALL", "对方取消了接收视音频的请求。\r\n"},
        {"CRrecv", "video", "TVIDEO", "对方取消了接收视频的请求。\r\n"},
        {"CRrecv", "scrn", "TSSCRN", "对方取消了接收屏幕的请求。\r\n"},
        {"CRspeak", nullptr, "FSBSAY", "对方取消了向您申请发言权的请求。\r\n"},
        {"CRbrd", "all", "FBDALL", "对方取消了向您申请广播视音频的请求。\r\n"},
        {"CRbrd", "audio", "FBDAUD", "对方取消了向您申请广播音频的请求。\r\n"},
        {"CRbrd", "video", "FBDVID", "对方取消了向您申请广播视频的请求。\r\n"},
        {"CRbrd", "wbd", "FBDWBD", "对方取消了与您申请广播白板的请求。\r\n"},
        {"CRbrd", "scrn", "FBDSRN", "对方取消了向您申请广播屏幕的请求。\r\n"},
    };
    if (!FindMember(uid)) {
        qCInfo(lcMeeting) << "cancellation" << subcmd << "from" << uid << ", who is in neither list; ignored";
        return 0;
    }
    for (const Cancel& cancel : kCancels) {
        if (std::strcmp(subcmd, cancel.subcmd) != 0 || (cancel.object && std::strcmp(object, cancel.object) != 0))
            continue;
        AppendNotice(Gbk(cancel.line));
        DisableLinksByCode(cancel.code, uid);
        return 1;
    }
    qCInfo(lcMeeting) << "cancellation" << subcmd << object << "from" << uid << "is unknown; ignored";
    return 0;
}

// Runs for a cancel link built by ShowPendingNotice. It forgets the pending request before telling
// the member, so a late acceptance is ignored by OnRequestAnswer.
void CVideoMeetDlg::CancelOwnRequest(const char* link)
{
    struct OwnCancel {
        const char* code;
        int role;
        const char* object;
        const char* line;
    };
    static constexpr OwnCancel kOwnCancels[] = {
        {"CRSAUD", MEETING_ROLE_SEND, "audio", "您取消了向对方发送音频的请求。\r\n"},
        {"CRSALL", MEETING_ROLE_SEND, "all", "您取消了向对方发送视音频的请求。\r\n"},
        {"CRSVID", MEETING_ROLE_SEND, "video", "您取消了向对方发送视频的请求。\r\n"},
        {"CRSWBD", MEETING_ROLE_SEND, "wbd", "您取消了与对方共享白板的请求。\r\n"},
        {"CRSSRN", MEETING_ROLE_SEND, "scrn", "您取消了向对方发送屏幕的请求。\r\n"},
        {"CRRAUD", MEETING_ROLE_RECEIVE, "audio", "您取消了接收对方音频的请求。\r\n"},
        {"CRRALL", MEETING_ROLE_RECEIVE, "all", "您取消了接收对方视音频的请求。\r\n"},
        {"CRRVID", MEETING_ROLE_RECEIVE, "video", "您取消了接收对方视频的请求。\r\n"},
        {"CRRSRN", MEETING_ROLE_RECEIVE, "scrn", "您取消了接收对方屏幕的请求。\r\n"},
        {"CRBALL", MEETING_ROLE_BROADCAST, "all", "您取消了广播视音频的请求。\r\n"},
        {"CRBAUD", MEETING_ROLE_BROADCAST, "audio", "您取消了广播音频的请求。\r\n"},
        {"CRBVID", MEETING_ROLE_BROADCAST, "video", "您取消了广播视频的请求。\r\n"},
        {"CRBWBD", MEETING_ROLE_BROADCAST, "wbd", "您取消了广播白板的请求。\r\n"},
        {"CRBSRN", MEETING_ROLE_BROADCAST, "scrn", "您取消了广播屏幕的请求。\r\n"},
        {"CRASAY", MEETING_ROLE_SPEAK, "say", "您取消了申请发言权的请求。\r\n"},
    };
    const std::string_view text = link;
    std::string code;
    std::string uidText;
    // The code takes characters 0 to 5 and the uid characters 14 to 23, so a link shorter than 24
    // characters is ignored. The offsets must agree with what BuildChatLinkTarget writes.
    if (!LinkField(text, 0, 6, code) || !LinkField(text, 14, 10, uidText))
        return;
    // Done before the member check, so the link goes dead even if the member has left in the
    // meantime.
    DisableLinksOfPrompt(link);
    const auto uid = static_cast<std::uint32_t>(std::strtoul(uidText.c_str(), nullptr, 10));
    if (!FindMember(uid))
        return;
    for (const OwnCancel& cancel : kOwnCancels) {
        if (code != cancel.code)
            continue;
        m_pendingRequests.erase({code, uid});
        SendMeetingConference(roomId, uid, cancel.role, cancel.object);
        AppendNotice(Gbk(cancel.line));
        // An application to speak needs its own clean-up beyond the pending entry.
        if (cancel.role == MEETING_ROLE_SPEAK)
            EndSpeakApplication(uid);
        return;
    }
}

// Carries out a click on a prompt link. True means the code belongs to this table, even if the
// reply failed or the screen limit stopped it; false tells the caller that the code is none of
// these.
bool CVideoMeetDlg::AnswerLinkRequest(const char* code, std::uint32_t uid, bool accept)
{
    struct LinkAnswer {
        const char* code;
        int medium;
        bool sending; // the local user sends on acceptance
        const char* acceptLine;
        const char* refuseLine;
    };
    static constexpr LinkAnswer kAnswers[] = {
        {"TAVALL", kAll, true, "您同意了 %1 的视音频请求，正准备发送视音频给对方。\r\n\r\n", "您谢绝了 %1 的视音频请求。\r\n\r\n"},
        {"FAVALL", kAll, false, "您同意了 %1 的视音频请求，正准备接收对方的视音频。\r\n\r\n", "您谢绝了 %1 的视音频请求。\r\n\r\n"},
        {"TSSCRN", kScreen, true, "您同意了 %1 的屏幕请求，正准备发送屏幕给 %1 .\r\n\r\n", "您拒绝了来自 %1 的 屏幕请求.\r\n\r\n"},
        {"FRSCRN", kScreen, false, "您同意了 %1 的屏幕请求，正准备接收 %1 的屏幕.\r\n\r\n", "您拒绝了来自 %1 的 屏幕请求.\r\n\r\n"},
        {"FWBSHR", kWhiteboard, false, "您同意了 %1 的白板共享请求，正与 %1 共享白板.\r\n\r\n", "您拒绝了来自 %1 的 白板共享请求.\r\n\r\n"},
        {"TVIDEO", kVideo, true, "您同意了 %1 的视频请求，正准备发送视频给对方。\r\n\r\n", "您谢绝了 %1 的视频请求。\r\n\r\n"},
        {"FVIDEO", kVideo, false, "您同意了 %1 的视频请求，正准备接收对方的视频。\r\n\r\n", "您谢绝了 %1 的视频请求。\r\n\r\n"},
        {"TAUDIO", kAudio, true, "您同意了 %1 的音频请求，正准备发送音频给对方。\r\n\r\n", "您谢绝了 %1 的音频请求。\r\n\r\n"},
        {"FAUDIO", kAudio, false, "您同意了 %1 的音频请求，正准备接收对方的音频。\r\n\r\n", "您谢绝了 %1 的音频请求。\r\n\r\n"},
    };
    for (const LinkAnswer& answer : kAnswers) {
        if (std::strcmp(code, answer.code) != 0)
            continue;
        const MediumInfo& info = kMedia[answer.medium];
        const char* subcmd = answer.medium == kWhiteboard ? "share" : answer.sending ? "send" : "recv";
        // Only acceptance is held back by the limit; refusing a screen request works while another
        // screen is being sent.
        if (accept && answer.medium == kScreen && answer.sending && !CanStartScreenSend())
            return true;
        // For "TVIDEO" accepted this sends "send", "video", 0, 1. HandleMediumMessage reads such a
        // message as a yes to the asker's wish to receive, so its OnRequestAnswer starts receiving
        // while this side sends.
        if (!SendMeetingControl(roomId, uid, subcmd, info.object, 0, accept ? 1 : 0))
            return true;
        const std::string name = m_host.UserDisplayName(uid);
        // The link is ensured before the medium starts. The whiteboard has linkType 0 and skips
        // it, as does every refusal.
        if (accept && info.linkType != 0)
            EnsureMemberLink(uid, info.linkType, kMemberLinkMode);
        if (accept)
            StartMediumWith(answer.medium, uid, name, answer.sending);
        // Some lines contain %1 twice; Fill puts the same single argument in both places.
        AppendSystemText(Fill(accept ? answer.acceptLine : answer.refuseLine, {name}));
        return true;
    }
    return false;
}
