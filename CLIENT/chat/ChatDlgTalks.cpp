#include "ChatDlg.h"

#include "ChatCharge.h"
#include "ChatMediaHost.h"
#include "ChatRichEd.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "ClientSettings.h"
#include "EventSound.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "PeerPing.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcChatTalks, "vorlan.chat.talks")

namespace {

constexpr int kLinkKindVideo = 12;
constexpr int kLinkKindAudio = 11;
constexpr int kSoundLink = 4;
constexpr int kSoundRing = 6;
constexpr int kSoundCall = 7;
constexpr UINT kGroupTalkText = 32881;
constexpr UINT kPromptCaption = 32879;
constexpr std::size_t kLinkTargetSize = 128;
constexpr char kNoSoundDeviceNotice[] = "没有找到麦克风和扬声器，对方听不到您的声音，您也听不到对方的声音。\r\n";

const char* ObjectOf(bool video)
{
    return video ? "videos" : "audios";
}

std::string KindWord(bool video)
{
    return Utf8ToGbk(video ? "视频交谈" : "音频对话");
}

// A notice formatted from a UTF-8 pattern with one GBK kind word in each "%s".
std::string WithKindWord(const char* pattern, bool video)
{
    const std::string format = Utf8ToGbk(pattern);
    const std::string word = KindWord(video);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), word.c_str(), word.c_str());
    return text;
}

// The echo canceller is wanted for every talk; the option itself is neither applied nor stored here.
void MarkEchoCancel()
{
    g_ClientSettings.bEchoCancel = 1;
}

} // namespace

void CChatDlg::FocusInput()
{
    if (m_editInput)
        m_editInput->setFocus();
}

void CChatDlg::SetSideAvState(int code)
{
    if (m_pSidePage)
        m_pSidePage->SetAvState(code);
}

void CChatDlg::ShowVideoTab()
{
    if (m_pSidePage)
        m_pSidePage->SelectVideoTab(0);
}

void CChatDlg::TouchPeer()
{
    if (m_pMainDlg)
        m_pMainDlg->TouchRecentContact(m_nAddr);
}

void CChatDlg::TouchAskingPeer()
{
    TouchPeer();
    if (m_pMainDlg)
        m_pMainDlg->RefreshUserLink(m_nAddr);
}

void CChatDlg::ShowSidePageIfBusy()
{
    if (!m_pSidePage || !IsConversationBusy())
        return;
    if (!m_bSidePageShown)
        ToggleSidePage();
    m_pSidePage->UpdateLayout();
}

void CChatDlg::StopPeerCallTimer()
{
    if (CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr)
        page->StopCallTimer();
}

// The receivers of the peer's talk in the hub: the peer's media (direction 0) and ours (1), in the order asked.
void CChatDlg::RemoveReceivers(bool video, bool audio, bool inFirst)
{
    IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr;
    if (media == nullptr)
        return;
    const DWORD first = inFirst ? 0 : 1;
    const DWORD second = inFirst ? 1 : 0;
    if (video) {
        media->RemoveAvRelayStream(0, m_nAddr, first);
        media->RemoveAvRelayStream(0, m_nAddr, second);
    }
    if (audio) {
        media->RemoveAvRelaySource(0, m_nAddr, first);
        media->RemoveAvRelaySource(0, m_nAddr, second);
    }
}

void CChatDlg::OnRequestAudio()
{
    if (m_nBroadcast) {
        ResMessageBox(kGroupTalkText, kPromptCaption, this, MB_OK);
        FocusInput();
        return;
    }
    if (m_bAudioTalk || m_bAudioRequestSent || m_bAudioRequestReceived)
        return;
    if (m_pPeer && m_pPeer->presenceClass >= kPresenceHidden) {
        ShowNotice(Utf8ToGbk("对方不在线，您不能跟对方进行音频交流。\r\n").c_str());
    } else if (m_bVideoTalk || m_bVideoRequestSent || m_bVideoRequestReceived) {
        ShowNotice(Utf8ToGbk("你正在与对方进行视音频交谈，要进行语音对话请先停止视音频交谈，重新请求。\r\n").c_str());
    } else {
        m_charge->Query();
        ShowNotice(Utf8ToGbk("您正请求与对方进行音频对话。\r\n").c_str());
        WarnNoSoundDevice();
        m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(false), 1, 0);
        PlayEventSound(kSoundCall);
        m_bAudioRequestSent = 1;
        SetSideAvState(CChatVideoPage::kOwnVoiceRequest);
        ShowVideoTab();
        TouchPeer();
    }
    FocusInput();
}

void CChatDlg::RequestAudio()
{
    if (m_nBroadcast) {
        ResMessageBox(kGroupTalkText, kPromptCaption, this, MB_OK);
        return;
    }
    if (m_bAudioTalk || m_bAudioRequestSent || m_bAudioRequestReceived)
        return;
    if (m_pPeer && m_pPeer->presenceClass >= kPresenceHidden) {
        ShowNotice(Utf8ToGbk("对方不在线，您不能跟对方进行音频交流。\r\n").c_str());
        return;
    }
    if (m_bVideoTalk || m_bVideoRequestSent || m_bVideoRequestReceived) {
        ShowNotice(Utf8ToGbk("你正在与对方进行视音频交谈，要进行语音对话请先停止视音频交谈，重新请求。\r\n").c_str());
        return;
    }
    ShowNotice(Utf8ToGbk("您正请求与对方进行音频对话。\r\n").c_str());
    WarnNoSoundDevice();
    PlayEventSound(kSoundCall);
    m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(false), 1, 0);
    m_bAudioRequestSent = 1;
    SetSideAvState(CChatVideoPage::kOwnVoiceRequest);
    TouchPeer();
}

void CChatDlg::OnRequestVideo()
{
    if (m_nBroadcast) {
        ResMessageBox(kGroupTalkText, kPromptCaption, this, MB_OK);
        FocusInput();
        return;
    }
    if (m_bVideoTalk || m_bVideoRequestSent || m_bVideoRequestReceived)
        return;
    if (m_pPeer && m_pPeer->presenceClass >= kPresenceHidden) {
        ShowNotice(Utf8ToGbk("对方不在线，您不能跟对方进行视频交流。\r\n").c_str());
        FocusInput();
        return;
    }
    m_charge->Query();
    if (m_bAudioTalk || m_bAudioRequestSent || m_bAudioRequestReceived) {
        ShowNotice(
            Utf8ToGbk("您正在与对方进行语音交谈，要与对方进行视频交谈，请先挂断语音交谈。重新请求。\r\n").c_str());
        FocusInput();
        return;
    }
    ShowNotice(Utf8ToGbk("您正请求与对方进行视频交流。").c_str());
    AppendNoticeText(Utf8ToGbk("请等待回应或者 ").c_str());
    char target[kLinkTargetSize];
    if (MakeLinkTarget(target, sizeof target, "CRSHRV", "000000", static_cast<long>(m_nAddr), '0', 0, nullptr))
        InsertLink(Utf8ToGbk("取消").c_str(), target, NoticeFormat());
    AppendNoticeText(Utf8ToGbk(" 该请求。\r\n").c_str());
    WarnNoSoundDevice();
    m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(true), 1, 0);
    m_bVideoRequestSent = 1;
    SetSideAvState(CChatVideoPage::kOwnVideoRequest);
    ShowVideoTab();
    TouchPeer();
    FocusInput();
}

int CChatDlg::OnPeerShareRequest(std::uint32_t src, const char* subcmd, const char* object, int request, int yes)
{
    if (src != m_nAddr || m_nBroadcast || subcmd == nullptr || object == nullptr) {
        qCInfo(lcChatTalks) << "talk control of" << src << "is not for the window of" << m_nAddr;
        return 0;
    }
    if (std::strncmp(subcmd, "CR", 2) == 0)
        return OnPeerCancelRequest(subcmd, object);
    const bool video = std::strcmp(object, "videos") == 0;
    if (!video && std::strcmp(object, "audios") != 0) {
        qCInfo(lcChatTalks) << "talk control with the object" << object << "ignored";
        return 0;
    }
    if (std::strcmp(subcmd, "share") != 0 && std::strcmp(subcmd, "stopshr") != 0) {
        qCInfo(lcChatTalks) << "talk control" << subcmd << "ignored";
        return 0;
    }
    OnShareMessage(subcmd, video, request, yes);
    return 1;
}

void CChatDlg::OnShareMessage(const char* subcmd, bool video, int request, int yes)
{
    CChatRichEd* input = InputEdit();
    const QTextCursor selection = input ? input->textCursor() : QTextCursor();
    if (std::strcmp(subcmd, "stopshr") == 0)
        OnShareStopped(video);
    else if (request == 1)
        OnShareRequest(video);
    else
        OnShareAnswer(video, yes);
    if (input)
        input->setTextCursor(selection);
    ShowSidePageIfBusy();
}

void CChatDlg::OnShareAnswer(bool video, int yes)
{
    // Only an answer to a request of ours counts: a "yes" out of the blue must not start the camera.
    int& requestSent = video ? m_bVideoRequestSent : m_bAudioRequestSent;
    if (!requestSent) {
        qCWarning(lcChatTalks) << "answer of" << m_nAddr << "to a" << ObjectOf(video) << "request we did not send dropped";
        return;
    }
    requestSent = 0;
    if (video && yes) {
        if (m_bVideoTalk)
            return;
        m_bVideoTalk = 1;
        StartVideoView(0, m_nAddr, 0);
        StartVideoView(0, m_nAddr, 1);
        SetSideAvState(CChatVideoPage::kVideoOn);
        ShowNotice(WithKindWord("对方同意了您的 %s 请求，正准备进行 %s。\r\n", true).c_str());
        MarkEchoCancel();
        StartPeerLink(kLinkKindVideo);
        StartAudio(0, m_nAddr, 1);
        StartAudio(0, m_nAddr, 0);
    } else if (video) {
        m_bVideoTalk = 0;
        RemoveReceivers(true, true, false);
        ShowNotice(WithKindWord("对方拒绝了您的 %s 请求。\r\n", true).c_str());
        SetSideAvState(CChatVideoPage::kVideoEnded);
    } else if (yes) {
        if (m_bAudioTalk)
            return;
        m_bAudioTalk = 1;
        SetSideAvState(CChatVideoPage::kVoiceOn);
        ShowNotice(WithKindWord("对方同意了您的 %s 请求，正准备进行 %s。\r\n", false).c_str());
        MarkEchoCancel();
        StartPeerLink(kLinkKindAudio);
        StartAudio(0, m_nAddr, 1);
        StartAudio(0, m_nAddr, 0);
    } else {
        m_bAudioTalk = 0;
        RemoveReceivers(false, true, false);
        ShowNotice(WithKindWord("对方拒绝了您的 %s 请求。\r\n", false).c_str());
        SetSideAvState(CChatVideoPage::kVoiceEnded);
        StopEventSound();
    }
    if (video)
        RemoveLinksByCode("CRSHRV");
}

// A voice request gets its line with the links too: a user who does not look at the side page would
// otherwise never see that someone is calling.
void CChatDlg::OnShareRequest(bool video)
{
    // A talk the peer asks for is told about its sound devices when it starts.
    m_nSoundToldAtRequest = 0;
    PlayEventSound(video ? kSoundLink : kSoundRing);
    const std::string pattern = Utf8ToGbk("%s请求您进行%s,您是要 ");
    const std::string name = QStringToGbk(PeerDisplayName());
    char text[512];
    std::snprintf(text, sizeof text, pattern.c_str(), name.c_str(), KindWord(video).c_str());
    ShowNotice(text);
    m_charge->Query();
    (video ? m_bVideoRequestReceived : m_bAudioRequestReceived) = 1;
    SetSideAvState(video ? CChatVideoPage::kPeerAsksVideo : CChatVideoPage::kPeerAsksVoice);
    const char* code = video ? kVideoAnswerCode : kVoiceAnswerCode;
    char accept[kLinkTargetSize];
    char refuse[kLinkTargetSize];
    const long peer = static_cast<long>(m_nAddr);
    if (!MakeLinkTarget(accept, sizeof accept, code, "000000", peer, '0', 0, nullptr)
        || !MakeLinkTarget(refuse, sizeof refuse, code, "000000", peer, '1', 0, nullptr))
        return;
    InsertLink(Utf8ToGbk("接收").c_str(), accept, NoticeFormat());
    AppendNoticeText(Utf8ToGbk("还是").c_str());
    InsertLink(Utf8ToGbk("谢绝").c_str(), refuse, NoticeFormat());
    m_bLinkSettled = 0;
    TouchAskingPeer();
    AppendNoticeText(Utf8ToGbk("该请求。\r\n").c_str());
    ShowVideoTab();
}

void CChatDlg::OnShareStopped(bool video)
{
    if (m_bAudioTalk || m_bVideoTalk)
        ShowNotice(WithKindWord("对方停止了与您进行 %s 。\r\n", video).c_str());
    m_bLinkSettled = 1;
    if (video)
        StopVideoTalk();
    else
        StopAudioTalk();
    if (IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr)
        media->CloseMediaRelay(m_nAddr);
    StopPeerCallTimer();
    if (m_pSidePage)
        m_pSidePage->UpdateLayout();
    m_charge->End();
}

void CChatDlg::OnVideoRequestAnswer(bool accept)
{
    m_bVideoRequestSent = 0;
    m_bVideoRequestReceived = 0;
    if (!accept) {
        if (m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(true), 0, 0) <= 0)
            return;
        ShowNotice(Utf8ToGbk("您谢绝了对方的视频交谈请求。\r\n").c_str());
        SetSideAvState(CChatVideoPage::kVideoEnded);
        return;
    }
    if (m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(true), 0, 1) <= 0 || m_bVideoTalk)
        return;
    m_bVideoTalk = 1;
    ShowNotice(Utf8ToGbk("您同意了对方的视频交谈请求，正准备进行视频交谈。\r\n").c_str());
    MarkEchoCancel();
    StartVideoView(0, m_nAddr, 1);
    StartVideoView(0, m_nAddr, 0);
    ShowConnecting();
    StartAudio(0, m_nAddr, 1);
    StartAudio(0, m_nAddr, 0);
    SetSideAvState(CChatVideoPage::kVideoOn);
    m_bLinkSettled = 0;
    ShowSidePageIfBusy();
}

// Through the history's links the side page is left as its own buttons would leave it: ringing no more,
// showing the talk or nothing.
void CChatDlg::AnswerVoiceRequest(bool accept)
{
    AnswerShare(kAudio, accept ? 1 : 0);
    StopEventSound();
    SetSideAvState(m_bAudioTalk ? CChatVideoPage::kVoiceOn : CChatVideoPage::kVoiceEnded);
    ShowSidePageIfBusy();
}

void CChatDlg::AnswerShare(int kind, int accept)
{
    if (kind != kAudio && kind != kVideo)
        return;
    const bool video = kind == kVideo;
    (video ? m_bVideoTalk : m_bAudioTalk) = 0;
    (video ? m_bVideoRequestSent : m_bAudioRequestSent) = 0;
    (video ? m_bVideoRequestReceived : m_bAudioRequestReceived) = 0;
    if (!accept) {
        if (m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(video), 0, 0) <= 0)
            return;
        ShowNotice(Utf8ToGbk(video ? "您谢绝了对方的视频交谈请求。\r\n" : "您谢绝了对方的音频对话请求。\r\n").c_str());
        RemoveLinksByCode(video ? kVideoAnswerCode : kVoiceAnswerCode);
        return;
    }
    if (m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(video), 0, 1) <= 0)
        return;
    (video ? m_bVideoTalk : m_bAudioTalk) = 1;
    if (video) {
        StartVideoView(0, m_nAddr, 1);
        StartVideoView(0, m_nAddr, 0);
    }
    StartAudio(0, m_nAddr, 1);
    StartAudio(0, m_nAddr, 0);
    ShowNotice(Utf8ToGbk(video ? "您同意了对方的视频交谈请求，正准备进行视频交谈。\r\n"
                               : "您同意了对方的音频对话请求，正准备与对方进行音频对话。\r\n")
                   .c_str());
    MarkEchoCancel();
    ShowConnecting();
    RemoveLinksByCode(video ? kVideoAnswerCode : kVoiceAnswerCode);
}

int CChatDlg::OnPeerCancelRequest(const char* subcmd, const char* object)
{
    struct Row {
        const char* subcmd;
        const char* object;
        const char* notice;
    };
    static const Row kRows[] = {
        {"CRsend", "videos", "对方取消了与您进行视频交谈的请求。\r\n"},
        {"CRsend", "audios", "对方取消了与您进行音频对话的请求。\r\n"},
        {"CRsend", "video", "对方取消了向您发送视频的请求。\r\n"},
        {"CRsend", "audio", "对方取消了向您发送音频的请求。\r\n"},
        {"CRrecv", "video", "对方取消了接收视频的请求。\r\n"},
        {"CRrecv", "audio", "对方取消了接收音频的请求。\r\n"},
    };
    const Row* found = nullptr;
    for (const Row& row : kRows) {
        if (std::strcmp(row.subcmd, subcmd) == 0 && std::strcmp(row.object, object) == 0)
            found = &row;
    }
    const bool file = std::strcmp(subcmd, "CRfile") == 0;
    if (found == nullptr && !file) {
        qCInfo(lcChatTalks) << "cancel" << subcmd << object << "of" << m_nAddr << "ignored";
        return 0;
    }
    if (file) {
        ShowNotice(Utf8ToGbk("对方取消了向您发送文件的请求。\r\n").c_str());
        return 1;
    }
    if (found == &kRows[0]) {
        m_bVideoRequestReceived = m_bVideoRequestSent = m_bVideoTalk = 0;
        RemoveLinksByCode(kVideoAnswerCode);
        SetSideAvState(CChatVideoPage::kVideoEnded);
    } else if (found == &kRows[1]) {
        m_bAudioRequestReceived = m_bAudioRequestSent = m_bAudioTalk = 0;
        RemoveLinksByCode(kVoiceAnswerCode);
        SetSideAvState(CChatVideoPage::kVoiceEnded);
        StopEventSound();
    }
    ShowNotice(Utf8ToGbk(found->notice).c_str());
    return 1;
}

void CChatDlg::CancelOwnRequest(const char* tag)
{
    RemoveLinksOfRequest(tag);
    if (std::strncmp(tag, "CRSHRV", 6) != 0)
        return;
    m_pTransport->SendShareCancel(m_nAddr, ObjectOf(true));
    m_bVideoRequestSent = m_bVideoTalk = m_bVideoRequestReceived = 0;
    SetSideAvState(CChatVideoPage::kVideoEnded);
    ShowNotice(Utf8ToGbk("您取消了与对方进行视频交谈的请求。\r\n").c_str());
}

void CChatDlg::StopShare(int kind)
{
    if (kind != kAudio && kind != kVideo)
        return;
    const bool video = kind == kVideo;
    const char* text = nullptr;
    if (video ? m_bVideoRequestSent : m_bAudioRequestSent) {
        m_pTransport->SendShareCancel(m_nAddr, ObjectOf(video));
        text = video ? "您取消了与对方进行视频交谈的请求。\r\n" : "您取消了与对方进行音频对话的请求。\r\n";
        if (video)
            RemoveLinksByCode("CRSHRV");
    } else {
        m_pTransport->SendShareControl(m_nAddr, "stopshr", ObjectOf(video), 1, 0);
        text = video ? "您停止了与对方的视频交谈。\r\n" : "您停止了与对方的音频对话。\r\n";
        if (video)
            SetSideAvState(CChatVideoPage::kVideoEnded);
        m_bLinkSettled = 1;
        KillTimer(video ? TIMER_VIDEO_LINK : TIMER_AUDIO_LINK);
    }
    (video ? m_bVideoTalk : m_bAudioTalk) = 0;
    (video ? m_bVideoRequestSent : m_bAudioRequestSent) = 0;
    (video ? m_bVideoRequestReceived : m_bAudioRequestReceived) = 0;
    ShowNotice(Utf8ToGbk(text).c_str());
}

void CChatDlg::StopVideoTalk()
{
    m_bVideoTalk = m_bVideoRequestSent = m_bVideoRequestReceived = 0;
    RemoveReceivers(true, true, false);
    SetSideAvState(CChatVideoPage::kVideoEnded);
}

void CChatDlg::StopAudioTalk()
{
    m_bAudioTalk = m_bAudioRequestSent = m_bAudioRequestReceived = 0;
    RemoveReceivers(false, true, false);
    SetSideAvState(CChatVideoPage::kVoiceEnded);
}

void CChatDlg::StopAllMedia()
{
    KillTimer(TIMER_VIDEO_LINK);
    KillTimer(TIMER_AUDIO_LINK);
    if (m_bAudioTalk) {
        RemoveReceivers(false, true, true);
        m_pTransport->SendShareControl(m_nAddr, "stopshr", ObjectOf(false), 1, 0);
    }
    if (m_bVideoTalk) {
        RemoveReceivers(true, true, true);
        m_pTransport->SendShareControl(m_nAddr, "stopshr", ObjectOf(true), 1, 0);
    }
    if (m_bVideoRequestSent)
        m_pTransport->SendShareCancel(m_nAddr, ObjectOf(true));
    if (m_bAudioRequestSent)
        m_pTransport->SendShareCancel(m_nAddr, ObjectOf(false));
    if (m_bVideoRequestReceived)
        m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(true), 0, 0);
    if (m_bAudioRequestReceived)
        m_pTransport->SendShareControl(m_nAddr, "share", ObjectOf(false), 0, 0);
    m_bVideoTalk = m_bAudioTalk = 0;
    m_bVideoRequestSent = m_bAudioRequestSent = 0;
    m_bVideoRequestReceived = m_bAudioRequestReceived = 0;
    if (IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr)
        media->CloseMediaRelay(m_nAddr);
}

void CChatDlg::StartPeerLink(int kind)
{
    m_bDirectLinkUp = 0;
    m_nLinkTries = 0;
    m_bLinkSettled = 0;
    ShowConnecting();
    PingPeer();
    const UINT_PTR timer = kind == kLinkKindVideo ? TIMER_VIDEO_LINK : TIMER_AUDIO_LINK;
    KillTimer(timer);
    SetTimer(timer, kLinkAttemptPeriod);
}

void CChatDlg::OnLinkAttemptTimer(UINT_PTR timer)
{
    const int kind = timer == TIMER_VIDEO_LINK ? kLinkKindVideo : kLinkKindAudio;
    CPeerPing* ping = CPeerPing::Instance();
    bool stopped = false;
    if (ping != nullptr && ping->IsDone(m_nAddr)) {
        if (m_bDirectLinkUp) {
            KillTimer(timer);
            return;
        }
        if (m_pMainDlg)
            m_pMainDlg->RequestPeerLink(m_nAddr, kind);
        // A peer the reachability check gave up on gets no link: the talk need not wait for the limit.
        stopped = ++m_nLinkTries > kLinkRequestLimit || ping->State(m_nAddr) == PEER_PING_FAILED;
    } else {
        stopped = ++m_nLinkTries > kLinkTickLimit;
    }
    if (!stopped)
        return;
    KillTimer(timer);
    if (IsTalking()) {
        ShowNotice(Utf8ToGbk("无法与对方建立UDP直连，正在改用服务器中转 ......\r\n").c_str());
        StartRelay();
        m_bLinkSettled = 1;
    }
}

void CChatDlg::OnPeerLinkState(int code)
{
    const bool direct = m_pPeer != nullptr && m_pPeer->udpDirect == 1;
    switch (code) {
    case 1:
        if (!m_bLinkSettled && direct && IsTalking()) {
            ShowNotice(Utf8ToGbk("与对方建立UDP直连成功。\r\n").c_str());
            m_bLinkSettled = 1;
            if (CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr)
                page->StartCallTimer();
        }
        m_bDirectLinkUp = 1;
        KillTimer(TIMER_VIDEO_LINK);
        KillTimer(TIMER_AUDIO_LINK);
        break;
    case 2:
        if (!m_bLinkSettled && direct && IsTalking()) {
            ShowNotice(Utf8ToGbk("无法与对方建立UDP直连，正在改用服务器中转 ......\r\n").c_str());
            StartRelay();
            m_bLinkSettled = 1;
        }
        KillTimer(TIMER_VIDEO_LINK);
        KillTimer(TIMER_AUDIO_LINK);
        break;
    case 5:
        if (m_pPeer)
            m_pPeer->udpDirect = 0;
        if (m_bAudioTalk) {
            ShowNotice(Utf8ToGbk("对方停止了与您进行音频对话或网络中断，音频对话已停止。\r\n").c_str());
            StopAudioTalk();
        }
        if (m_bVideoTalk) {
            ShowNotice(Utf8ToGbk("对方停止了与您进行视频交谈或网络中断，视频交谈已停止。\r\n").c_str());
            StopVideoTalk();
        }
        StopPeerCallTimer();
        m_charge->End();
        break;
    default:
        break;
    }
}

void CChatDlg::OnUdpLinkTimeout()
{
    if (!IsTalking())
        return;
    ShowNotice(Utf8ToGbk("与对方建立UDP直连超时。\r\n").c_str());
    m_bLinkSettled = 1;
}

void CChatDlg::OnTcpLinkResult(int code)
{
    if (code == 2 || code == 4) {
        if (IsTalking())
            ShowNotice(Utf8ToGbk("与对方建立TCP连接失败。\r\n").c_str());
        return;
    }
    if (code != 5)
        return;
    if (IsTalking())
        ShowNotice(Utf8ToGbk("与对方建立TCP连接成功。\r\n").c_str());
    if (CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr)
        page->StartCallTimer();
}

void CChatDlg::StartRelay()
{
    if (m_pMainDlg == nullptr || m_pMainDlg->UseMediaRelay(m_nAddr, 1) == 0)
        qCInfo(lcChatTalks) << "no relay for the talk with" << m_nAddr;
}

void CChatDlg::AttachRelayCallbacks()
{
    if (m_pMainDlg)
        m_pMainDlg->UseMediaRelay(m_nAddr, 0);
}

void CChatDlg::OnRelayClosed()
{
    if (m_bAudioTalk) {
        ShowNotice(Utf8ToGbk("对方停止了与您进行音频对话或TCP网络中断，音频对话已停止。\r\n").c_str());
        StopAudioTalk();
    }
    if (m_bVideoTalk) {
        ShowNotice(Utf8ToGbk("对方停止了与您进行视频交谈或TCP网络中断，视频交谈已停止。\r\n").c_str());
        StopVideoTalk();
    }
    if (IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr)
        media->CloseMediaRelay(m_nAddr);
    StopPeerCallTimer();
    m_charge->End();
}

void CChatDlg::OnMediaLinkState(const char* probe, int direct, std::uint32_t address, int port)
{
    if (probe == nullptr || (probe[0] != 'V' && probe[0] != 'A') || probe[1] == '\0') {
        qCWarning(lcChatTalks) << "media probe of" << m_nAddr << "malformed; dropped";
        return;
    }
    const bool video = probe[0] == 'V';
    switch (probe[1]) {
    case 'G':
        m_pTransport->SendProbeAnswer(m_nAddr, video ? "VBk" : "ABk", direct, address, port);
        break;
    case 'N':
        if (IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr) {
            if (video)
                media->RemoveAvRelayStream(0, m_nAddr, 1);
            else
                media->RemoveAvRelaySource(0, m_nAddr, 1);
        }
        ShowNotice(Utf8ToGbk(video ? "连接超时，关闭本地视频。\r\n" : "连接超时，关闭本地音频。\r\n").c_str());
        break;
    default:
        break;
    }
}

int CChatDlg::StartVideoView(std::uint32_t roomId, std::uint32_t peer, int local)
{
    const int shown = m_pSidePage ? m_pSidePage->ShowVideo(roomId, peer, local, 0) : 0;
    if (!shown && local)
        ShowNotice(Utf8ToGbk("打开视频设备失败。\r\n").c_str());
    return 1;
}

int CChatDlg::StartAudio(std::uint32_t roomId, std::uint32_t peer, int local)
{
    const int added = m_pSidePage ? m_pSidePage->SetAudio(roomId, peer, local, 0) : 0;
    if (!added && local)
        ShowNotice(Utf8ToGbk("打开音频设备失败。\r\n").c_str());
    if (added && local)
        WatchAudioDevices();
    return 1;
}

void CChatDlg::KeepVideoWindow(std::uint32_t id, QWidget* window)
{
    // One video window per id: an item left by a window that closed itself goes first.
    m_videoWindows.RemoveById(id);
    m_videoWindows.AddTail(id, window);
}

// The sound devices open on the voice engine's own thread a moment after the talk starts: the window looks
// while the talk runs, after the lines that start it, and tells each device that fails once.
void CChatDlg::WatchAudioDevices()
{
    m_nAudioTroubleShown = m_nSoundToldAtRequest;
    m_nSoundToldAtRequest = 0;
    SetTimer(TIMER_AUDIO_DEVICES, kAudioDeviceCheckMs);
}

// A system without any sound device cannot carry a voice: the user learns it when asking for the talk, not
// only once the peer has accepted.
void CChatDlg::WarnNoSoundDevice()
{
    IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr;
    const bool none = media != nullptr && (media->AudioDeviceTrouble() & IChatMediaHost::kNoSoundDevice) != 0;
    m_nSoundToldAtRequest = none ? IChatMediaHost::kNoSoundDevice : 0;
    if (none)
        ShowNotice(Utf8ToGbk(kNoSoundDeviceNotice).c_str());
}

void CChatDlg::CheckAudioDevices()
{
    IChatMediaHost* media = m_pMainDlg ? m_pMainDlg->MediaHost() : nullptr;
    if (media == nullptr || !(m_bAudioTalk || m_bVideoTalk)) {
        KillTimer(TIMER_AUDIO_DEVICES);
        return;
    }
    const int trouble = media->AudioDeviceTrouble();
    const int fresh = trouble & ~m_nAudioTroubleShown;
    m_nAudioTroubleShown |= trouble;
    if (fresh & IChatMediaHost::kNoSoundDevice) {
        ShowNotice(Utf8ToGbk(kNoSoundDeviceNotice).c_str());
        return;
    }
    if (fresh & IChatMediaHost::kNoMicrophone)
        ShowNotice(Utf8ToGbk("无法打开麦克风，对方听不到您的声音。请检查麦克风是否连接好或被其他程序占用。\r\n").c_str());
    if (fresh & IChatMediaHost::kNoSpeaker)
        ShowNotice(Utf8ToGbk("无法打开扬声器，您听不到对方的声音。请检查扬声器或耳机是否连接好或被其他程序占用。\r\n").c_str());
}

void CChatDlg::ShowConnecting()
{
    ShowNotice(Utf8ToGbk("正在与对方建立网络连接，请稍候 ......\r\n").c_str());
}

void CChatDlg::PingPeer()
{
    if (CPeerPing* ping = CPeerPing::Instance())
        ping->PingPeer(m_nAddr);
}
