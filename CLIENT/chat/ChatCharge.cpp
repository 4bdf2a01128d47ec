/*
 * Negotiates and times paid lessons. On the teacher's side Request leads to kRequesting and
 * OnAccepted to kRunning with both timers; on the student's side OnRequest leads to kRequested and
 * Answer to kRunning with the heartbeat alone. State, partner and role live in the CChargeCenter
 * that the host hands out, so the methods check that the partner is this window's peer before they
 * touch a lesson that may belong to another window. A refusal, a cancellation or the end of the
 * lesson sets the state back to kIdle and the partner to 0.
 */
#include "ChatCharge.h"

#include "ChargeCenter.h"
#include "ChargeMoney.h"
#include "ChatChargeHost.h"
#include "GbkText.h"
#include "Prompter.h"
#include "TimerSource.h"
#include "UserSettings.h"

#include <QLoggingCategory>
#include <QTimerEvent>

#include <cstdio>
#include <cstring>
#include <string>

Q_LOGGING_CATEGORY(lcChatCharge, "vorlan.chat.charge")

namespace {

// Index of the choice character in a link's tag. Answer turns away tags of 25 characters or fewer,
// so this index lies inside the text it reads.
constexpr std::size_t kChoiceAt = 25;
constexpr DWORD kMinuteMs = 60000;

const char* RoleText(bool teacher)
{
    return teacher ? "teachar" : "student";
}

} // namespace

CChatCharge::CChatCharge(IChatChargeHost& host) : m_host(host)
{
}

CChatCharge::~CChatCharge()
{
    StopTimers();
}

// Asked anew for each use, since the host may have no record to give; callers test for null.
CChargeCenter* CChatCharge::Center() const
{
    return m_host.ChargeCenter();
}

void CChatCharge::Query()
{
    if (CChargeCenter* charge = Center(); charge && charge->Enabled())
        charge->SendChargeGetInformation(charge->LoginUid());
}

void CChatCharge::Request()
{
    CChargeCenter* charge = Center();
    if (m_host.ChargeBroadcasting())
        return;
    const std::uint32_t peer = m_host.ChargePeer();
    // Without tutoring the button offers a present to the peer, where a present page is configured.
    if (charge == nullptr || !charge->Enabled()) {
        if (!m_host.OpenChargePresents())
            qCInfo(lcChatCharge) << "no present page for" << peer;
        return;
    }
    if (m_host.ChargePeerAway()) {
        m_host.ShowChargeNotice(Utf8ToGbk("对方不在线，您不能进行收费陪练。\r\n"));
        return;
    }
    // The state is shared with the other chat windows, so a request open in one of them blocks a
    // new one here.
    if (charge->State() == CChargeCenter::kRequesting || charge->State() == CChargeCenter::kRequested) {
        m_host.ShowChargeNotice(Utf8ToGbk("您不能同时向多人请求收费陪练，请先结束其他的陪练请求。\r\n"));
        return;
    }
    if (charge->State() == CChargeCenter::kRunning) {
        m_host.ShowChargeNotice(Utf8ToGbk("您不能同时与多人进行收费陪练，请先结束与其他人的陪练。\r\n"));
        return;
    }
    const ChargeAccount& own = charge->Own();
    // Type 2 and above with a price of 0 gets this notice. A type below 2 falls through to the
    // message box below, whatever its price; type 2 with a price of 500 fen passes both tests.
    if (own.priceFen <= 0 && own.userType >= 2) {
        m_host.ShowChargeNotice(Utf8ToGbk("您设置的收费陪练价格为0元或收费陪练服务没有启动，请与系统管理员联系。\r\n"));
        return;
    }
    if (own.priceFen <= 0 || own.userType < 2) {
        m_host.AskAboutCharge(QStringLiteral("您目前没有收费资格，请与系统管理员联系。"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!m_host.ChargeTalking()) {
        m_host.ShowChargeNotice(
            Utf8ToGbk("在收费陪练之前请先您先与对方进行视音频或者音频对话，调节好视频或者语音的效果后，再点击“收费”"
                      "按扭进行收费陪练。\r\n"));
        return;
    }
    charge->SendChargeRequest(peer);
    charge->SetState(CChargeCenter::kRequesting);
    m_host.ShowChargeNotice(Utf8ToGbk("您正请求与对方进行收费陪练，"));
    charge->SetPartner(peer);
    m_teacher = true;
    charge->SetRole(1);
    // The notice above, this link and the line break below make up one line of the history.
    m_host.InsertChargeLink(Utf8ToGbk("取消请求"), "CHGREQ", '1');
    m_host.AppendChargeNotice("\r\n");
}

void CChatCharge::CancelRequest()
{
    CChargeCenter* charge = Center();
    const std::uint32_t peer = m_host.ChargePeer();
    // Only a request still open with this window's peer is withdrawn; one already answered, or
    // made to somebody else, stays untouched.
    if (charge == nullptr || charge->State() != CChargeCenter::kRequesting || charge->Partner() != peer)
        return;
    m_host.ShowChargeNotice(Utf8ToGbk("您取消了与对方进行收费陪练的请求。\r\n"));
    charge->SetState(CChargeCenter::kIdle);
    charge->SendChargeCancel(charge->Trade().c_str(), peer);
    charge->SetPartner(0);
}

// Returns 0 without changing the shared record when another request or lesson is under way.
// Otherwise the price is kept for Answer, which compares it with the charge server's before
// anything is agreed.
int CChatCharge::OnRequest(std::int64_t priceFen)
{
    CChargeCenter* charge = Center();
    if (charge == nullptr)
        return 0;
    if (charge->State() == CChargeCenter::kRequesting || charge->State() == CChargeCenter::kRequested) {
        m_host.ShowChargeNotice(Utf8ToGbk(
            "对方请求与您进行收费陪练，您不能同时接受多人的收费陪练请求，请先结束其他的陪练请求再重新开始。\r\n"));
        return 0;
    }
    if (charge->State() == CChargeCenter::kRunning) {
        m_host.ShowChargeNotice(
            Utf8ToGbk("对方请求与您进行收费陪练，您不能同时与多人进行收费陪练，请先结束与其他人的陪练。\r\n"));
        return 0;
    }
    const std::string pattern =
        Utf8ToGbk("对方请求与您进行收费陪练，陪练单价为: %s元/分钟，您目前的帐户余额为：%s元，您是要 ");
    char text[512];
    // The converted pattern must keep its two %s in the order price, balance. GBK trail bytes
    // start at 0x40, so none is mistaken for a percent sign, and a longer text is cut at 511
    // bytes.
    std::snprintf(text, sizeof text, pattern.c_str(), FormatFen(priceFen).c_str(),
                  FormatFen(charge->Own().moneyFen).c_str());
    m_host.ShowChargeNotice(text);
    charge->SetPartner(m_host.ChargePeer());
    m_priceFen = priceFen;
    m_teacher = false;
    charge->SetRole(0);
    charge->SetState(CChargeCenter::kRequested);
    // Answer reads the choice back from the clicked link: '0' refuses, and other characters go on
    // to the checks for acceptance.
    m_host.InsertChargeLink(Utf8ToGbk("接受"), "CHGRSL", '1');
    m_host.AppendChargeNotice(Utf8ToGbk(" 还是 "));
    m_host.InsertChargeLink(Utf8ToGbk("拒绝"), "CHGRSL", '0');
    m_host.AppendChargeNotice(Utf8ToGbk(" 该请求？\r\n"));
    return 1;
}

// Needs an existing record, which its callers have tested. The result is sent before the partner
// is cleared; reason goes to the peer, while notice is UTF-8 text shown here.
void CChatCharge::Refuse(const char* reason, const char* notice)
{
    CChargeCenter* charge = Center();
    charge->SendChargeResult(m_host.ChargePeer(), charge->Trade().c_str(), "no", reason, 0);
    m_host.ShowChargeNotice(Utf8ToGbk(notice));
    charge->SetState(CChargeCenter::kIdle);
    charge->SetPartner(0);
}

void CChatCharge::Answer(const char* tag)
{
    CChargeCenter* charge = Center();
    if (m_host.ChargeBroadcasting() || charge == nullptr || tag == nullptr || std::strlen(tag) <= kChoiceAt)
        return;
    const std::uint32_t peer = m_host.ChargePeer();
    // A link of a request that is no longer waiting only turns plain.
    if (charge->State() != CChargeCenter::kRequested || charge->Partner() != peer) {
        qCInfo(lcChatCharge) << "answer to a tutoring request that no longer waits ignored";
        return;
    }
    m_teacher = false;
    charge->SetRole(0);
    if (tag[kChoiceAt] == '0') {
        Refuse("", "您拒绝了对方的收费陪练请求。\r\n");
        return;
    }
    const std::int64_t money = charge->Own().moneyFen;
    const std::int64_t price = m_priceFen;
    // Refusing a price of zero or less here also keeps the division further down from dividing by
    // zero.
    if (money == 0 || price > money || price <= 0) {
        Refuse("nomoney", "您帐户余额不足，不能进行收费陪练，请及时进行充值。\r\n");
        return;
    }
    // The price came from the teacher's program: it must be the one the charge server keeps for the teacher.
    const ChargeAccount* teacher = charge->Account(peer);
    if (teacher == nullptr || teacher->priceFen != price) {
        qCWarning(lcChatCharge) << "tutoring price of" << peer << "differs from the charge server's";
        Refuse("", "对方的陪练单价与收费服务器上的不符，不能进行收费陪练。\r\n");
        return;
    }
    if (!m_host.ChargeTalking()) {
        Refuse("novideo", "请在收费陪练之前先与对方进行视频或音频对话，调节好视频或者语音的效果。\r\n");
        return;
    }
    // One minute is held back, so the money must cover at least two. At 300 fen a minute, 1000 fen
    // gives 3 - 1 = 2 and the lesson starts, while 500 fen gives 1 - 1 = 0 and is refused.
    const std::int64_t surplus = money / price - 1;
    if (surplus <= 0) {
        Refuse("nomoney", "您帐户余额不足，不能进行收费陪练，请及时进行充值。\r\n");
        return;
    }
    charge->SetPartner(peer);
    m_host.ShowChargeNotice(Utf8ToGbk("您同意了对方的陪练请求，计时已经开始，停止视频或音频可结束本次收费陪练。\r\n"));
    charge->SendChargeResult(peer, charge->Trade().c_str(), "yes", "", static_cast<int>(surplus));
    m_host.StartChargeCallTimer();
    charge->SetState(CChargeCenter::kRunning);
    m_start = ::GetTickCount();
    // The student's side runs only the heartbeat; the paid minutes are watched by the teacher's
    // side, which receives surplus with the acceptance.
    StartTimers(false);
}

void CChatCharge::OnRefused(const char* reason)
{
    CChargeCenter* charge = Center();
    const std::string why = reason ? reason : "";
    // The words nomoney and novideo are those that Answer sends. A null, empty or unknown reason
    // ends in the plain refusal text.
    const char* notice = why == "nomoney" ? "对方帐户余额不足，不能进行收费陪练。\r\n"
        : why == "novideo"                ? "在进行收费陪练之前，需要先与对方进行视频或者音频通话，调节好视频或者语音的效果。\r\n"
        : why == "toomuch"                ? "对方正在与其他人进行收费陪练。\r\n"
                                          : "对方拒绝了您的收费陪练的请求。\r\n";
    m_host.ShowChargeNotice(Utf8ToGbk(notice));
    m_host.RemoveChargeLinks("CHGREQ");
    if (charge) {
        charge->SetState(CChargeCenter::kIdle);
        charge->SetPartner(0);
    }
}

void CChatCharge::OnAccepted(const char* trade, int surplus)
{
    CChargeCenter* charge = Center();
    if (charge == nullptr)
        return;
    const std::uint32_t peer = m_host.ChargePeer();
    m_host.ShowChargeNotice(
        Utf8ToGbk("对方同意了你的收费陪练的请求，现在开始进行计时，停止视频或音频可结束本次收费陪练。\r\n"));
    m_host.StartChargeCallTimer();
    charge->SetPartner(peer);
    charge->SetState(CChargeCenter::kRunning);
    m_host.RemoveChargeLinks("CHGREQ");
    // The timers fire only from the event loop, so the start tick and the minutes set below are in
    // place before the first check reads them.
    StartTimers(true);
    m_start = ::GetTickCount();
    m_minutes = surplus;
    m_teacher = true;
    charge->SetRole(1);
    charge->SendChargeBegin(trade, peer, charge->Own().priceFen);
}

void CChatCharge::OnCancelled()
{
    CChargeCenter* charge = Center();
    if (charge == nullptr || !charge->Enabled() || charge->State() != CChargeCenter::kRequested)
        return;
    m_host.ShowChargeNotice(Utf8ToGbk("对方取消了的收费陪练的请求。\r\n"));
    charge->SetState(CChargeCenter::kIdle);
    charge->SetPartner(0);
    m_host.RemoveChargeLinks("CHGRSL");
}

void CChatCharge::End()
{
    StopTimers();
    CChargeCenter* charge = Center();
    const std::uint32_t peer = m_host.ChargePeer();
    // A second call finds the state idle and does nothing more, and a lesson held with another
    // peer goes on.
    if (charge == nullptr || charge->State() != CChargeCenter::kRunning || charge->Partner() != peer)
        return;
    m_host.ShowChargeNotice(Utf8ToGbk("停止了视频或音频，计时已停止，本次收费陪练结束。\r\n"));
    qCInfo(lcChatCharge, "stop,login_uid=%u. m_bIsTeacher=%d. m_nAddr=%u.play=%s.", g_dwLoginUid, m_teacher ? 1 : 0,
           peer, RoleText(m_teacher));
    charge->SendChargeEnd(charge->Trade().c_str(), peer, RoleText(m_teacher));
    charge->SetPartner(0);
    charge->SetState(CChargeCenter::kIdle);
}

// An open negotiation with this peer is closed on the spot, by a cancel or a refusal, and the
// window may go. Only a running lesson asks the user; a yes leaves it running here, and End
// finishes it when the window is torn down.
int CChatCharge::CanClose()
{
    CChargeCenter* charge = Center();
    const std::uint32_t peer = m_host.ChargePeer();
    if (charge == nullptr || !charge->Enabled() || charge->Partner() != peer)
        return 1;
    switch (charge->State()) {
    case CChargeCenter::kRequesting:
        charge->SetState(CChargeCenter::kIdle);
        charge->SendChargeCancel(charge->Trade().c_str(), peer);
        charge->SetPartner(0);
        return 1;
    case CChargeCenter::kRequested:
        Refuse("", "您拒绝了对方的收费陪练请求。\r\n");
        return 1;
    case CChargeCenter::kRunning:
        return m_host.AskAboutCharge(QStringLiteral("关闭窗口将会结束收费陪练，你确认要结束本次收费陪练吗?"),
                                     MB_YESNO | MB_ICONQUESTION)
                == IDYES
            ? 1
            : 0;
    default:
        return 1;
    }
}

void CChatCharge::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_minutesKey)
        OnMinuteCheck();
    else if (event->timerId() == m_activeKey)
        OnKeepAlive();
}

void CChatCharge::OnMinuteCheck()
{
    CChargeCenter* charge = Center();
    if (charge == nullptr || charge->State() != CChargeCenter::kRunning || charge->Partner() != m_host.ChargePeer())
        return;
    // The unsigned difference stays right when the tick count wraps around. With m_minutes at 2
    // the lesson goes on below 120000 ms and stops at the first check after that, which comes
    // within about five seconds.
    if (::GetTickCount() - m_start < static_cast<DWORD>(m_minutes) * kMinuteMs)
        return;
    // The stop ends the lesson with the charge server first.
    m_host.StopChargeTalk();
    // Done here as well, so that the record becomes idle even if the host had no talk to stop.
    charge->SetState(CChargeCenter::kIdle);
    m_host.ShowChargeNotice(Utf8ToGbk("对方余额不足，计时已停止，本次收费陪练结束。\r\n"));
    StopTimers();
    charge->SetPartner(0);
}

void CChatCharge::OnKeepAlive()
{
    CChargeCenter* charge = Center();
    const std::uint32_t peer = m_host.ChargePeer();
    // Once the lesson is over or belongs to another peer, the heartbeat switches itself off.
    if (charge == nullptr || charge->State() != CChargeCenter::kRunning || charge->Partner() != peer) {
        StopTimer(m_activeKey);
        return;
    }
    charge->SendChargeActive(peer, charge->Trade().c_str());
}

void CChatCharge::StartTimers(bool minutes)
{
    if (minutes)
        StartTimer(m_minutesKey, kMinutesPeriod);
    StartTimer(m_activeKey, kActivePeriod);
}

void CChatCharge::StopTimers()
{
    StopTimer(m_minutesKey);
    StopTimer(m_activeKey);
}

// Stops a timer still held in key first; overwriting the key would leave that timer running with
// no way to stop it.
void CChatCharge::StartTimer(int& key, UINT periodMs)
{
    StopTimer(key);
    key = CurrentTimerSource().StartTimer(*this, periodMs);
}

void CChatCharge::StopTimer(int& key)
{
    if (key == 0)
        return;
    CurrentTimerSource().StopTimer(*this, key);
    key = 0;
}
