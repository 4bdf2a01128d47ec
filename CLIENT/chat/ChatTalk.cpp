/*
 * Runs the voice and video talks of one chat window as flags in m_state: request sent, request
 * received and talk running, for either kind. The user's actions and the peer's control messages
 * change the flags, and m_host carries out the effects, such as notices, links, sounds and media.
 * Once the peer accepts, StartPeerLink seeks a direct link by timer, and GiveUpDirectLink turns to
 * the relay when that fails. linkSettled keeps the outcome from being handled twice, so it must be
 * cleared when a new request or talk begins.
 */
#include "ChatTalk.h"

#include "ChatMediaHost.h"
#include "ChatTalkHost.h"
#include "ChatVideoPage.h"
#include "ClientSettings.h"
#include "GbkText.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcChatTalk, "vorlan.chat.talks")

namespace {

constexpr int kLinkKindVideo = 12;
constexpr int kLinkKindAudio = 11;
constexpr int kSoundLink = 4;
constexpr int kSoundRing = 6;
constexpr int kSoundCall = 7;
// Carried by the cancel link in the history; CancelOwnRequest compares exactly these six
// characters, so a change of length has to be made there too.
constexpr char kOwnVideoCancelCode[] = "CRSHRV";
constexpr char kNoSoundDeviceNotice[] = "没有找到麦克风和扬声器，对方听不到您的声音，您也听不到对方的声音。\r\n";
constexpr char kNoDirectLinkNotice[] = "无法与对方建立UDP直连，正在改用服务器中转 ......\r\n";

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
    // Pattern and word are both converted before formatting, so the result is GBK throughout.
    const std::string format = Utf8ToGbk(pattern);
    const std::string word = KindWord(video);
    char text[512];
    // The word is passed twice to serve patterns with one or two "%s"; a surplus argument is
    // ignored, but a third "%s" would read past the arguments. Longer text is cut at 511 bytes.
    std::snprintf(text, sizeof text, format.c_str(), word.c_str(), word.c_str());
    return text;
}

// The echo canceller is wanted for every talk; the option itself is neither applied nor stored here.
void MarkEchoCancel()
{
    g_ClientSettings.bEchoCancel = 1;
}

} // namespace

bool CChatTalk::IsBusy() const
{
    // Open requests in either direction count as busy, not just running talks.
    return m_state.videoTalk || m_state.audioTalk || m_state.videoRequestSent || m_state.audioRequestSent
        || m_state.videoRequestReceived || m_state.audioRequestReceived;
}

void CChatTalk::Notice(const char* utf8)
{
    m_host.ShowTalkNotice(Utf8ToGbk(utf8));
}

void CChatTalk::ShowConnecting()
{
    Notice("正在与对方建立网络连接，请稍候 ......\r\n");
}

// The receivers of the peer's talk in the hub: the peer's media (direction 0) and ours (1), in the order asked.
void CChatTalk::RemoveReceivers(bool video, bool audio, bool inFirst)
{
    // Both directions are removed in either case; inFirst decides the order alone: true gives 0
    // then 1, false gives 1 then 0.
    const DWORD first = inFirst ? 0 : 1;
    const DWORD second = inFirst ? 1 : 0;
    if (video) {
        m_host.RemoveTalkMedia(true, first);
        m_host.RemoveTalkMedia(true, second);
    }
    if (audio) {
        m_host.RemoveTalkMedia(false, first);
        m_host.RemoveTalkMedia(false, second);
    }
}

void CChatTalk::OnRequestAudio()
{
    if (m_host.TalkBroadcasting()) {
        m_host.RefuseGroupTalk();
        m_host.FocusTalkInput();
        return;
    }
    // A voice talk or request that already exists makes a second click do nothing, without a
    // notice.
    if (m_state.audioTalk || m_state.audioRequestSent || m_state.audioRequestReceived)
        return;
    if (m_host.TalkPeerAway()) {
        Notice("对方不在线，您不能跟对方进行音频交流。\r\n");
    } else if (m_state.videoTalk || m_state.videoRequestSent || m_state.videoRequestReceived) {
        Notice("你正在与对方进行视音频交谈，要进行语音对话请先停止视音频交谈，重新请求。\r\n");
    } else {
        m_host.QueryCharge();
        Notice("您正请求与对方进行音频对话。\r\n");
        WarnNoSoundDevice();
        m_host.SendTalkControl("share", ObjectOf(false), 1, 0);
        m_host.PlayTalkSound(kSoundCall);
        m_state.audioRequestSent = 1;
        m_host.SetTalkAvState(CChatVideoPage::kOwnVoiceRequest);
        m_host.ShowTalkVideoTab();
        m_host.TouchTalkPeer(false);
    }
    m_host.FocusTalkInput();
}

// Makes the same checks and sends the same request as OnRequestAudio, but does not query the
// charge, open the video tab or set the focus. A change to the rules for asking belongs in both.
void CChatTalk::RequestAudio()
{
    if (m_host.TalkBroadcasting()) {
        m_host.RefuseGroupTalk();
        return;
    }
    if (m_state.audioTalk || m_state.audioRequestSent || m_state.audioRequestReceived)
        return;
    if (m_host.TalkPeerAway()) {
        Notice("对方不在线，您不能跟对方进行音频交流。\r\n");
        return;
    }
    if (m_state.videoTalk || m_state.videoRequestSent || m_state.videoRequestReceived) {
        Notice("你正在与对方进行视音频交谈，要进行语音对话请先停止视音频交谈，重新请求。\r\n");
        return;
    }
    Notice("您正请求与对方进行音频对话。\r\n");
    WarnNoSoundDevice();
    m_host.PlayTalkSound(kSoundCall);
    m_host.SendTalkControl("share", ObjectOf(false), 1, 0);
    m_state.audioRequestSent = 1;
    m_host.SetTalkAvState(CChatVideoPage::kOwnVoiceRequest);
    m_host.TouchTalkPeer(false);
}

void CChatTalk::OnRequestVideo()
{
    if (m_host.TalkBroadcasting()) {
        m_host.RefuseGroupTalk();
        m_host.FocusTalkInput();
        return;
    }
    if (m_state.videoTalk || m_state.videoRequestSent || m_state.videoRequestReceived)
        return;
    if (m_host.TalkPeerAway()) {
        Notice("对方不在线，您不能跟对方进行视频交流。\r\n");
        m_host.FocusTalkInput();
        return;
    }
    m_host.QueryCharge();
    if (m_state.audioTalk || m_state.audioRequestSent || m_state.audioRequestReceived) {
        Notice("您正在与对方进行语音交谈，要与对方进行视频交谈，请先挂断语音交谈。重新请求。\r\n");
        m_host.FocusTalkInput();
        return;
    }
    // The notice, the appended texts and the link together form one sentence in the history, so
    // their order matters.
    Notice("您正请求与对方进行视频交流。");
    m_host.AppendTalkNotice(Utf8ToGbk("请等待回应或者 "));
    m_host.InsertTalkLink(Utf8ToGbk("取消"), kOwnVideoCancelCode, '0');
    m_host.AppendTalkNotice(Utf8ToGbk(" 该请求。\r\n"));
    WarnNoSoundDevice();
    m_host.SendTalkControl("share", ObjectOf(true), 1, 0);
    // This flag is what lets OnShareAnswer accept the peer's reply; without it the answer is
    // dropped.
    m_state.videoRequestSent = 1;
    m_host.SetTalkAvState(CChatVideoPage::kOwnVideoRequest);
    m_host.ShowTalkVideoTab();
    m_host.TouchTalkPeer(false);
    m_host.FocusTalkInput();
}

// Entry point for the peer's talk messages. Returns 1 when the message was handled and 0 when it
// was ignored, either because it is not for this window or because its command or object is
// unknown.
int CChatTalk::OnPeerShareRequest(std::uint32_t src, const char* subcmd, const char* object, int request, int yes)
{
    const std::uint32_t peer = m_host.TalkPeer();
    if (src != peer || m_host.TalkBroadcasting() || subcmd == nullptr || object == nullptr) {
        qCInfo(lcChatTalk) << "talk control of" << src << "is not for the window of" << peer;
        return 0;
    }
    // Cancels are sorted out first, because they may name objects such as "video" or "audio" that
    // the check below turns away.
    if (std::strncmp(subcmd, "CR", 2) == 0)
        return OnPeerCancelRequest(subcmd, object);
    const bool video = std::strcmp(object, "videos") == 0;
    if (!video && std::strcmp(object, "audios") != 0) {
        qCInfo(lcChatTalk) << "talk control with the object" << object << "ignored";
        return 0;
    }
    if (std::strcmp(subcmd, "share") != 0 && std::strcmp(subcmd, "stopshr") != 0) {
        qCInfo(lcChatTalk) << "talk control" << subcmd << "ignored";
        return 0;
    }
    OnShareMessage(subcmd, video, request, yes);
    return 1;
}

void CChatTalk::OnShareMessage(const char* subcmd, bool video, int request, int yes)
{
    // The lambda captures the parameters by reference, so the host has to run it before
    // KeepInputSelection returns.
    m_host.KeepInputSelection([&] {
        // The stop is tested before the request flag, because a stop is sent with request 1 as
        // well (see StopShare) and would otherwise be taken for a new request.
        if (std::strcmp(subcmd, "stopshr") == 0)
            OnShareStopped(video);
        else if (request == 1)
            OnShareRequest(video);
        else
            OnShareAnswer(video, yes);
    });
    m_host.ShowSidePageIfBusy();
}

void CChatTalk::OnShareAnswer(bool video, int yes)
{
    // Only an answer to a request of ours counts: a "yes" out of the blue must not start the camera.
    int& requestSent = video ? m_state.videoRequestSent : m_state.audioRequestSent;
    if (!requestSent) {
        qCWarning(lcChatTalk) << "answer of" << m_host.TalkPeer() << "to a" << ObjectOf(video)
                              << "request we did not send dropped";
        return;
    }
    // Cleared before anything is started, so a repeated answer fails the check above.
    requestSent = 0;
    if (video && yes) {
        if (m_state.videoTalk)
            return;
        m_state.videoTalk = 1;
        StartVideoView(0);
        StartVideoView(1);
        m_host.SetTalkAvState(CChatVideoPage::kVideoOn);
        m_host.ShowTalkNotice(WithKindWord("对方同意了您的 %s 请求，正准备进行 %s。\r\n", true));
        MarkEchoCancel();
        // The side whose request was accepted seeks the link. The accepting side, in AnswerShare
        // and AnswerVideoRequest, just shows the connecting line and waits for the link events.
        StartPeerLink(kLinkKindVideo);
        StartAudio(1);
        StartAudio(0);
    } else if (video) {
        m_state.videoTalk = 0;
        // A video talk carries sound too, so the audio receivers go with the video ones.
        RemoveReceivers(true, true, false);
        m_host.ShowTalkNotice(WithKindWord("对方拒绝了您的 %s 请求。\r\n", true));
        m_host.SetTalkAvState(CChatVideoPage::kVideoEnded);
    } else if (yes) {
        if (m_state.audioTalk)
            return;
        m_state.audioTalk = 1;
        m_host.SetTalkAvState(CChatVideoPage::kVoiceOn);
        m_host.ShowTalkNotice(WithKindWord("对方同意了您的 %s 请求，正准备进行 %s。\r\n", false));
        MarkEchoCancel();
        StartPeerLink(kLinkKindAudio);
        StartAudio(1);
        StartAudio(0);
    } else {
        m_state.audioTalk = 0;
        RemoveReceivers(false, true, false);
        m_host.ShowTalkNotice(WithKindWord("对方拒绝了您的 %s 请求。\r\n", false));
        m_host.SetTalkAvState(CChatVideoPage::kVoiceEnded);
        m_host.StopTalkSound();
    }
    if (video)
        m_host.RemoveTalkLinks(kOwnVideoCancelCode);
}

// A voice request gets its line with the links too: a user who does not look at the side page would
// otherwise never see that someone is calling.
void CChatTalk::OnShareRequest(bool video)
{
    // A talk the peer asks for is told about its sound devices when it starts.
    m_state.soundToldAtRequest = 0;
    m_host.PlayTalkSound(video ? kSoundLink : kSoundRing);
    // The line breaks off on purpose: the two links and the texts appended below complete the
    // question. A long peer name cuts it at 511 bytes.
    const std::string pattern = Utf8ToGbk("%s请求您进行%s,您是要 ");
    const std::string name = m_host.TalkPeerName();
    char text[512];
    std::snprintf(text, sizeof text, pattern.c_str(), name.c_str(), KindWord(video).c_str());
    m_host.ShowTalkNotice(text);
    m_host.QueryCharge();
    (video ? m_state.videoRequestReceived : m_state.audioRequestReceived) = 1;
    m_host.SetTalkAvState(video ? CChatVideoPage::kPeerAsksVideo : CChatVideoPage::kPeerAsksVoice);
    // Both links carry the same code and differ in the last argument, '0' to accept and '1' to
    // decline. Sharing the code lets one RemoveTalkLinks call take both away.
    const char* code = video ? kVideoAnswerCode : kVoiceAnswerCode;
    m_host.InsertTalkLink(Utf8ToGbk("接收"), code, '0');
    m_host.AppendTalkNotice(Utf8ToGbk("还是"));
    m_host.InsertTalkLink(Utf8ToGbk("谢绝"), code, '1');
    // Lets OnPeerLinkState report the link of the talk that may follow; left at 1 from an earlier
    // talk, it would suppress the success notice and the call timer.
    m_state.linkSettled = 0;
    m_host.TouchTalkPeer(true);
    m_host.AppendTalkNotice(Utf8ToGbk("该请求。\r\n"));
    m_host.ShowTalkVideoTab();
}

void CChatTalk::OnShareStopped(bool video)
{
    // Asked before the flags are cleared below, since afterwards no talk would be left to report.
    // A request withdrawn before any talk ran gets no line.
    if (IsTalking())
        m_host.ShowTalkNotice(WithKindWord("对方停止了与您进行 %s 。\r\n", video));
    // From here a late link event neither announces a connection nor opens a relay.
    m_state.linkSettled = 1;
    if (video)
        StopVideoTalk();
    else
        StopAudioTalk();
    m_host.CloseTalkRelay();
    m_host.StopTalkCallTimer();
    m_host.UpdateTalkSidePage();
    m_host.EndCharge();
}

void CChatTalk::AnswerVideoRequest(bool accept)
{
    // Both flags fall before anything is sent, so the request counts as closed even when sending
    // fails.
    m_state.videoRequestSent = 0;
    m_state.videoRequestReceived = 0;
    if (!accept) {
        // A result of zero or less means the answer did not go out; the user is then not told that
        // the request was declined.
        if (m_host.SendTalkControl("share", ObjectOf(true), 0, 0) <= 0)
            return;
        Notice("您谢绝了对方的视频交谈请求。\r\n");
        m_host.SetTalkAvState(CChatVideoPage::kVideoEnded);
        return;
    }
    // When a video talk already runs, the acceptance is still sent, but the views and audio are
    // not started a second time.
    if (m_host.SendTalkControl("share", ObjectOf(true), 0, 1) <= 0 || m_state.videoTalk)
        return;
    m_state.videoTalk = 1;
    Notice("您同意了对方的视频交谈请求，正准备进行视频交谈。\r\n");
    MarkEchoCancel();
    StartVideoView(1);
    StartVideoView(0);
    ShowConnecting();
    StartAudio(1);
    StartAudio(0);
    m_host.SetTalkAvState(CChatVideoPage::kVideoOn);
    // Opens the way for OnPeerLinkState to announce the direct link or fall back to the relay.
    m_state.linkSettled = 0;
    m_host.ShowSidePageIfBusy();
}

// Through the history's links the side page is left as its own buttons would leave it: ringing no more,
// showing the talk or nothing.
void CChatTalk::AnswerVoiceRequest(bool accept)
{
    // AnswerShare decides audioTalk, so the page state is chosen after it. If the acceptance could
    // not be sent, audioTalk is 0 and the page shows the voice talk as ended.
    AnswerShare(kAudio, accept ? 1 : 0);
    m_host.StopTalkSound();
    m_host.SetTalkAvState(m_state.audioTalk ? CChatVideoPage::kVoiceOn : CChatVideoPage::kVoiceEnded);
    m_host.ShowSidePageIfBusy();
}

void CChatTalk::AnswerShare(int kind, int accept)
{
    if (kind != kAudio && kind != kVideo)
        return;
    // All three flags of this kind are reset first, and the talk flag is set again only after the
    // acceptance has gone out, so a failed send leaves no half-started talk.
    const bool video = kind == kVideo;
    (video ? m_state.videoTalk : m_state.audioTalk) = 0;
    (video ? m_state.videoRequestSent : m_state.audioRequestSent) = 0;
    (video ? m_state.videoRequestReceived : m_state.audioRequestReceived) = 0;
    if (!accept) {
        if (m_host.SendTalkControl("share", ObjectOf(video), 0, 0) <= 0)
            return;
        Notice(video ? "您谢绝了对方的视频交谈请求。\r\n" : "您谢绝了对方的音频对话请求。\r\n");
        m_host.RemoveTalkLinks(video ? kVideoAnswerCode : kVoiceAnswerCode);
        return;
    }
    if (m_host.SendTalkControl("share", ObjectOf(video), 0, 1) <= 0)
        return;
    (video ? m_state.videoTalk : m_state.audioTalk) = 1;
    if (video) {
        StartVideoView(1);
        StartVideoView(0);
    }
    // Our own audio comes first; once added, it starts the watch on the sound devices.
    StartAudio(1);
    StartAudio(0);
    Notice(video ? "您同意了对方的视频交谈请求，正准备进行视频交谈。\r\n"
                 : "您同意了对方的音频对话请求，正准备与对方进行音频对话。\r\n");
    MarkEchoCancel();
    ShowConnecting();
    m_host.RemoveTalkLinks(video ? kVideoAnswerCode : kVoiceAnswerCode);
}

int CChatTalk::OnPeerCancelRequest(const char* subcmd, const char* object)
{
    struct Row {
        const char* subcmd;
        const char* object;
        const char* notice;
    };
    // The code below recognises the first two rows by their position, so they must stay in front.
    // Those two withdraw a talk request and reset its state; the other rows only show their
    // notice.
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
    // A cancelled file is recognised by the command alone, whatever the object says.
    const bool file = std::strcmp(subcmd, "CRfile") == 0;
    if (found == nullptr && !file) {
        qCInfo(lcChatTalk) << "cancel" << subcmd << object << "of" << m_host.TalkPeer() << "ignored";
        return 0;
    }
    if (file) {
        Notice("对方取消了向您发送文件的请求。\r\n");
        return 1;
    }
    if (found == &kRows[0]) {
        // The talk flag is cleared along with the requests, so a cancel that crosses with our
        // acceptance also ends the talk here.
        m_state.videoRequestReceived = m_state.videoRequestSent = m_state.videoTalk = 0;
        m_host.RemoveTalkLinks(kVideoAnswerCode);
        m_host.SetTalkAvState(CChatVideoPage::kVideoEnded);
    } else if (found == &kRows[1]) {
        m_state.audioRequestReceived = m_state.audioRequestSent = m_state.audioTalk = 0;
        m_host.RemoveTalkLinks(kVoiceAnswerCode);
        m_host.SetTalkAvState(CChatVideoPage::kVoiceEnded);
        m_host.StopTalkSound();
    }
    Notice(found->notice);
    return 1;
}

void CChatTalk::CancelOwnRequest(const char* tag)
{
    m_host.RemoveRequestLinks(tag);
    // Only the prefix is compared, so a tag with more behind the code, such as "CRSHRV0", matches
    // too. Other tags just lose their links. The tag must not be null.
    if (std::strncmp(tag, kOwnVideoCancelCode, 6) != 0)
        return;
    m_host.SendTalkCancel(ObjectOf(true));
    m_state.videoRequestSent = m_state.videoTalk = m_state.videoRequestReceived = 0;
    m_host.SetTalkAvState(CChatVideoPage::kVideoEnded);
    Notice("您取消了与对方进行视频交谈的请求。\r\n");
}

void CChatTalk::StopShare(int kind)
{
    if (kind != kAudio && kind != kVideo)
        return;
    const bool video = kind == kVideo;
    const char* text = nullptr;
    // A request still without an answer is withdrawn with a cancel; otherwise the peer is told to
    // stop the talk. The test has to come before the flags are cleared below.
    if (video ? m_state.videoRequestSent : m_state.audioRequestSent) {
        m_host.SendTalkCancel(ObjectOf(video));
        text = video ? "您取消了与对方进行视频交谈的请求。\r\n" : "您取消了与对方进行音频对话的请求。\r\n";
        if (video)
            m_host.RemoveTalkLinks(kOwnVideoCancelCode);
    } else {
        m_host.SendTalkControl("stopshr", ObjectOf(video), 1, 0);
        text = video ? "您停止了与对方的视频交谈。\r\n" : "您停止了与对方的音频对话。\r\n";
        if (video)
            m_host.SetTalkAvState(CChatVideoPage::kVideoEnded);
        // Settled and with its link timer stopped, the ended talk can no longer fall back to the
        // relay.
        m_state.linkSettled = 1;
        m_host.KillTalkTimer(video ? TIMER_VIDEO_LINK : TIMER_AUDIO_LINK);
    }
    (video ? m_state.videoTalk : m_state.audioTalk) = 0;
    (video ? m_state.videoRequestSent : m_state.audioRequestSent) = 0;
    (video ? m_state.videoRequestReceived : m_state.audioRequestReceived) = 0;
    Notice(text);
}

// Ends the video talk on this side without sending anything, for the cases where the peer stopped
// it or the connection broke.
void CChatTalk::StopVideoTalk()
{
    m_state.videoTalk = m_state.videoRequestSent = m_state.videoRequestReceived = 0;
    RemoveReceivers(true, true, false);
    m_host.SetTalkAvState(CChatVideoPage::kVideoEnded);
}

void CChatTalk::StopAudioTalk()
{
    m_state.audioTalk = m_state.audioRequestSent = m_state.audioRequestReceived = 0;
    RemoveReceivers(false, true, false);
    m_host.SetTalkAvState(CChatVideoPage::kVoiceEnded);
}

// Ends whatever is running or open, in both kinds, and tells the peer in the form that fits: a
// stop for a talk, a cancel for our request, a refusal for the peer's. Unlike StopVideoTalk and
// StopAudioTalk, it shows no notice and leaves the page state alone.
void CChatTalk::StopAll()
{
    m_host.KillTalkTimer(TIMER_VIDEO_LINK);
    m_host.KillTalkTimer(TIMER_AUDIO_LINK);
    if (m_state.audioTalk) {
        RemoveReceivers(false, true, true);
        m_host.SendTalkControl("stopshr", ObjectOf(false), 1, 0);
    }
    if (m_state.videoTalk) {
        RemoveReceivers(true, true, true);
        m_host.SendTalkControl("stopshr", ObjectOf(true), 1, 0);
    }
    if (m_state.videoRequestSent)
        m_host.SendTalkCancel(ObjectOf(true));
    if (m_state.audioRequestSent)
        m_host.SendTalkCancel(ObjectOf(false));
    // Request 0 with yes 0 is a refusal, so the peer is not left waiting for an answer.
    if (m_state.videoRequestReceived)
        m_host.SendTalkControl("share", ObjectOf(true), 0, 0);
    if (m_state.audioRequestReceived)
        m_host.SendTalkControl("share", ObjectOf(false), 0, 0);
    // The flags are cleared last, because the messages above are chosen by them.
    m_state.videoTalk = m_state.audioTalk = 0;
    m_state.videoRequestSent = m_state.audioRequestSent = 0;
    m_state.videoRequestReceived = m_state.audioRequestReceived = 0;
    m_host.CloseTalkRelay();
}

void CChatTalk::StartPeerLink(int kind)
{
    // Results of an earlier talk must not count for this one: an old directLinkUp would end the
    // search at once, and old tries would shorten it.
    m_state.directLinkUp = 0;
    m_state.linkTries = 0;
    m_state.linkSettled = 0;
    ShowConnecting();
    m_host.PingTalkPeer();
    const UINT_PTR timer = kind == kLinkKindVideo ? TIMER_VIDEO_LINK : TIMER_AUDIO_LINK;
    m_host.KillTalkTimer(timer);
    m_host.SetTalkTimer(timer, kLinkAttemptPeriod);
}

void CChatTalk::OnTimer(UINT_PTR id)
{
    if (id == TIMER_AUDIO_DEVICES)
        CheckAudioDevices();
    else if (id == TIMER_VIDEO_LINK || id == TIMER_AUDIO_LINK)
        OnLinkAttemptTimer(id);
}

// One tick of the search for a direct link. While the reachability check is pending, ticks are
// merely counted; after that, each tick asks for the link again. Both phases share linkTries, so
// ticks spent waiting also use up the request limit.
void CChatTalk::OnLinkAttemptTimer(UINT_PTR timer)
{
    // A talk that ended while its link was sought (the peer stopped it, the relay closed) needs no link.
    if (!IsTalking()) {
        m_host.KillTalkTimer(timer);
        return;
    }
    const int kind = timer == TIMER_VIDEO_LINK ? kLinkKindVideo : kLinkKindAudio;
    const IChatTalkHost::Ping ping = m_host.TalkPeerPing();
    bool stopped = false;
    if (ping != IChatTalkHost::Ping::Pending) {
        // Set by OnPeerLinkState when the link comes up; there is nothing left to seek.
        if (m_state.directLinkUp) {
            m_host.KillTalkTimer(timer);
            return;
        }
        m_host.RequestPeerLink(kind);
        // A peer the reachability check gave up on gets no link: the talk need not wait for the limit.
        stopped = ++m_state.linkTries > kLinkRequestLimit || ping == IChatTalkHost::Ping::Failed;
    } else {
        // The count is raised before the comparison, so the limit itself still passes and the next
        // tick gives up.
        stopped = ++m_state.linkTries > kLinkTickLimit;
    }
    if (!stopped)
        return;
    m_host.KillTalkTimer(timer);
    GiveUpDirectLink();
}

void CChatTalk::GiveUpDirectLink()
{
    Notice(kNoDirectLinkNotice);
    StartRelay();
    // With this set, a later failure event does not start the relay again, and a late direct link
    // is not announced.
    m_state.linkSettled = 1;
}

void CChatTalk::OnPeerLinkState(int code)
{
    const bool direct = m_host.TalkPeerDirect();
    switch (code) {
    case 1:
        // The notice and the call timer come once per talk, guarded by linkSettled, while the link
        // flag and the timers below are updated on any such event.
        if (!m_state.linkSettled && direct && IsTalking()) {
            Notice("与对方建立UDP直连成功。\r\n");
            m_state.linkSettled = 1;
            m_host.StartTalkCallTimer();
        }
        m_state.directLinkUp = 1;
        m_host.KillTalkTimer(TIMER_VIDEO_LINK);
        m_host.KillTalkTimer(TIMER_AUDIO_LINK);
        break;
    case 2:
        // The failure may be reported here before the attempt timer reaches its limit; whichever
        // comes first turns to the relay.
        if (!m_state.linkSettled && direct && IsTalking())
            GiveUpDirectLink();
        m_host.KillTalkTimer(TIMER_VIDEO_LINK);
        m_host.KillTalkTimer(TIMER_AUDIO_LINK);
        break;
    case 5:
        // On this code the peer's direct link is forgotten and running talks end. The notices
        // precede the stop calls, and the call timer and the charge end even if no talk was
        // running.
        m_host.ForgetPeerDirect();
        if (m_state.audioTalk) {
            Notice("对方停止了与您进行音频对话或网络中断，音频对话已停止。\r\n");
            StopAudioTalk();
        }
        if (m_state.videoTalk) {
            Notice("对方停止了与您进行视频交谈或网络中断，视频交谈已停止。\r\n");
            StopVideoTalk();
        }
        m_host.StopTalkCallTimer();
        m_host.EndCharge();
        break;
    default:
        break;
    }
}

void CChatTalk::OnUdpLinkTimeout()
{
    if (!IsTalking())
        return;
    Notice("与对方建立UDP直连超时。\r\n");
    // A link that comes up after the timeout is no longer announced by OnPeerLinkState.
    m_state.linkSettled = 1;
}

void CChatTalk::OnTcpLinkResult(int code)
{
    // Codes 2 and 4 are reported as a failed connection and 5 as a successful one; others are
    // ignored.
    if (code == 2 || code == 4) {
        if (IsTalking())
            Notice("与对方建立TCP连接失败。\r\n");
        return;
    }
    if (code != 5)
        return;
    if (IsTalking())
        Notice("与对方建立TCP连接成功。\r\n");
    m_host.StartTalkCallTimer();
}

void CChatTalk::StartRelay()
{
    // A missing relay is logged and the talk flags stay as they are, so the talk is not ended
    // here.
    if (!m_host.UseTalkRelay(1))
        qCInfo(lcChatTalk) << "no relay for the talk with" << m_host.TalkPeer();
}

void CChatTalk::AttachRelayCallbacks()
{
    m_host.UseTalkRelay(0);
}

// Both kinds are checked separately, since the relay's end stops whichever talk is running; the
// relay, the call timer and the charge are closed afterwards in any case.
void CChatTalk::OnRelayClosed()
{
    if (m_state.audioTalk) {
        Notice("对方停止了与您进行音频对话或TCP网络中断，音频对话已停止。\r\n");
        StopAudioTalk();
    }
    if (m_state.videoTalk) {
        Notice("对方停止了与您进行视频交谈或TCP网络中断，视频交谈已停止。\r\n");
        StopVideoTalk();
    }
    m_host.CloseTalkRelay();
    m_host.StopTalkCallTimer();
    m_host.EndCharge();
}

void CChatTalk::OnMediaLinkState(const char* probe, int direct, std::uint32_t address, int port)
{
    // The order of the tests matters: the second character is read only once the first is known to
    // be 'V' or 'A', so an empty probe is never read past its end.
    if (probe == nullptr || (probe[0] != 'V' && probe[0] != 'A') || probe[1] == '\0') {
        qCWarning(lcChatTalk) << "media probe of" << m_host.TalkPeer() << "malformed; dropped";
        return;
    }
    const bool video = probe[0] == 'V';
    switch (probe[1]) {
    case 'G':
        // The answer names the same kind as the probe: "VG" is answered with "VBk" and "AG" with
        // "ABk".
        m_host.SendProbeAnswer(video ? "VBk" : "ABk", direct, address, port);
        break;
    case 'N':
        // Direction 1 is our own media; the peer's stays in place.
        m_host.RemoveTalkMedia(video, 1);
        Notice(video ? "连接超时，关闭本地视频。\r\n" : "连接超时，关闭本地音频。\r\n");
        break;
    default:
        break;
    }
}

void CChatTalk::StartVideoView(int local)
{
    // Only a failure of our own camera is told to the user; a missing view of the peer stays
    // silent.
    if (!m_host.ShowTalkVideo(local) && local)
        Notice("打开视频设备失败。\r\n");
}

void CChatTalk::StartAudio(int local)
{
    const bool added = m_host.AddTalkAudio(local);
    if (!added && local)
        Notice("打开音频设备失败。\r\n");
    // The devices are watched once our own audio is in place; adding the peer's audio alone does
    // not start the timer.
    if (added && local)
        WatchAudioDevices();
}

// The sound devices open on the voice engine's own thread a moment after the talk starts: the window looks
// while the talk runs, after the lines that start it, and tells each device that fails once.
void CChatTalk::WatchAudioDevices()
{
    // Trouble already told when the request was made counts as shown, so the first check does not
    // repeat it. The note is used up here and does not carry over to the next talk.
    m_state.audioTroubleShown = m_state.soundToldAtRequest;
    m_state.soundToldAtRequest = 0;
    m_host.SetTalkTimer(TIMER_AUDIO_DEVICES, kAudioDeviceCheckMs);
}

// A system without any sound device cannot carry a voice: the user learns it when asking for the talk, not
// only once the peer has accepted.
void CChatTalk::WarnNoSoundDevice()
{
    const int trouble = m_host.SoundTrouble();
    // The sign is tested before the bit, because a negative result is no set of flags: -1 has all
    // bits set and would pass as a missing device.
    const bool none = trouble > 0 && (trouble & IChatMediaHost::kNoSoundDevice) != 0;
    m_state.soundToldAtRequest = none ? IChatMediaHost::kNoSoundDevice : 0;
    if (none)
        Notice(kNoSoundDeviceNotice);
}

void CChatTalk::CheckAudioDevices()
{
    const int trouble = m_host.SoundTrouble();
    // A negative result or the end of the talk stops the timer; otherwise the check goes on, so a
    // device that fails later is still noticed.
    if (trouble < 0 || !IsTalking()) {
        m_host.KillTalkTimer(TIMER_AUDIO_DEVICES);
        return;
    }
    // Keeps just the trouble not yet told: if the microphone was reported before and now the
    // speaker fails too, only the speaker bit is left. Trouble once shown is not told again during
    // the talk, even if it goes away and returns.
    const int fresh = trouble & ~m_state.audioTroubleShown;
    m_state.audioTroubleShown |= trouble;
    if (fresh & IChatMediaHost::kNoSoundDevice) {
        Notice(kNoSoundDeviceNotice);
        // Having no device at all covers microphone and speaker, so their own notices are skipped.
        return;
    }
    if (fresh & IChatMediaHost::kNoMicrophone)
        Notice("无法打开麦克风，对方听不到您的声音。请检查麦克风是否连接好或被其他程序占用。\r\n");
    if (fresh & IChatMediaHost::kNoSpeaker)
        Notice("无法打开扬声器，您听不到对方的声音。请检查扬声器或耳机是否连接好或被其他程序占用。\r\n");
}
