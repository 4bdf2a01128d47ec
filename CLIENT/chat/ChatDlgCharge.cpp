#include "ChatDlg.h"

#include "ChargeMoney.h"
#include "ChatSubPage.h"
#include "ChatVideoPage.h"
#include "GbkText.h"
#include "Prompter.h"
#include "TimerSource.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcChatCharge, "vorlan.chat.charge")

namespace {

constexpr std::size_t kChargeLinkSize = 128;
constexpr std::size_t kChoiceAt = 25;
constexpr DWORD kMinuteMs = 60000;

const char* RoleText(int teacher)
{
    return teacher ? "teachar" : "student";
}

} // namespace

CChargeCenter* CChatDlg::Charge() const
{
    return m_pMainDlg ? m_pMainDlg->Tutoring() : nullptr;
}

void CChatDlg::QueryTutoring()
{
    if (CChargeCenter* charge = Charge(); charge && charge->Enabled())
        charge->SendChargeGetInformation(charge->LoginUid());
}

void CChatDlg::OnChargeButton()
{
    CChargeCenter* charge = Charge();
    if (m_nBroadcast)
        return;
    // Without tutoring the button offers a present to the peer, where a present page is configured.
    if (charge == nullptr || !charge->Enabled()) {
        if (m_pMainDlg && !m_pMainDlg->OpenPresentDialog(this, m_nAddr))
            qCInfo(lcChatCharge) << "no present page for" << m_nAddr;
        return;
    }
    if (m_pPeer && m_pPeer->presenceClass >= kPresenceHidden) {
        ShowNotice(Utf8ToGbk("对方不在线，您不能进行收费陪练。\r\n").c_str());
        return;
    }
    if (charge->State() == CChargeCenter::kRequesting || charge->State() == CChargeCenter::kRequested) {
        ShowNotice(Utf8ToGbk("您不能同时向多人请求收费陪练，请先结束其他的陪练请求。\r\n").c_str());
        return;
    }
    if (charge->State() == CChargeCenter::kRunning) {
        ShowNotice(Utf8ToGbk("您不能同时与多人进行收费陪练，请先结束与其他人的陪练。\r\n").c_str());
        return;
    }
    const ChargeAccount& own = charge->Own();
    if (own.priceFen <= 0 && own.userType >= 2) {
        ShowNotice(Utf8ToGbk("您设置的收费陪练价格为0元或收费陪练服务没有启动，请与系统管理员联系。\r\n").c_str());
        return;
    }
    if (own.priceFen <= 0 || own.userType < 2) {
        Prompter().MessageBox(this, QStringLiteral("您目前没有收费资格，请与系统管理员联系。"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!IsTalking()) {
        ShowNotice(Utf8ToGbk("在收费陪练之前请先您先与对方进行视音频或者音频对话，调节好视频或者语音的效果后，再点击“收费”"
                             "按扭进行收费陪练。\r\n")
                       .c_str());
        return;
    }
    charge->SendChargeRequest(m_nAddr);
    charge->SetState(CChargeCenter::kRequesting);
    ShowNotice(Utf8ToGbk("您正请求与对方进行收费陪练，").c_str());
    charge->SetPartner(m_nAddr);
    m_bIsTeacher = 1;
    charge->SetRole(1);
    char target[kChargeLinkSize];
    if (!MakeLinkTarget(target, sizeof target, "CHGREQ", "000000", static_cast<long>(m_nAddr), '1', 0, nullptr))
        return;
    InsertLink(Utf8ToGbk("取消请求").c_str(), target, NoticeFormat());
    AppendNoticeText("\r\n");
}

void CChatDlg::CancelChargeRequest()
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr || charge->State() != CChargeCenter::kRequesting || charge->Partner() != m_nAddr)
        return;
    ShowNotice(Utf8ToGbk("您取消了与对方进行收费陪练的请求。\r\n").c_str());
    charge->SetState(CChargeCenter::kIdle);
    charge->SendChargeCancel(charge->Trade().c_str(), m_nAddr);
    charge->SetPartner(0);
}

int CChatDlg::OnChargeRequest(const char*, std::int64_t priceFen)
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr)
        return 0;
    if (charge->State() == CChargeCenter::kRequesting || charge->State() == CChargeCenter::kRequested) {
        ShowNotice(Utf8ToGbk("对方请求与您进行收费陪练，您不能同时接受多人的收费陪练请求，请先结束其他的陪练请求再重新开始。\r\n")
                       .c_str());
        return 0;
    }
    if (charge->State() == CChargeCenter::kRunning) {
        ShowNotice(
            Utf8ToGbk("对方请求与您进行收费陪练，您不能同时与多人进行收费陪练，请先结束与其他人的陪练。\r\n").c_str());
        return 0;
    }
    const std::string pattern = Utf8ToGbk("对方请求与您进行收费陪练，陪练单价为: %s元/分钟，您目前的帐户余额为：%s元，您是要 ");
    char text[512];
    std::snprintf(text, sizeof text, pattern.c_str(), FormatFen(priceFen).c_str(),
                  FormatFen(charge->Own().moneyFen).c_str());
    ShowNotice(text);
    charge->SetPartner(m_nAddr);
    m_nChargePriceFen = priceFen;
    m_bIsTeacher = 0;
    charge->SetRole(0);
    charge->SetState(CChargeCenter::kRequested);
    char accept[kChargeLinkSize];
    char refuse[kChargeLinkSize];
    const long peer = static_cast<long>(m_nAddr);
    if (MakeLinkTarget(accept, sizeof accept, "CHGRSL", "000000", peer, '1', 0, nullptr))
        InsertLink(Utf8ToGbk("接受").c_str(), accept, NoticeFormat());
    AppendNoticeText(Utf8ToGbk(" 还是 ").c_str());
    if (MakeLinkTarget(refuse, sizeof refuse, "CHGRSL", "000000", peer, '0', 0, nullptr))
        InsertLink(Utf8ToGbk("拒绝").c_str(), refuse, NoticeFormat());
    AppendNoticeText(Utf8ToGbk(" 该请求？\r\n").c_str());
    return 1;
}

void CChatDlg::RefuseCharge(const char* reason, const char* notice)
{
    CChargeCenter* charge = Charge();
    charge->SendChargeResult(m_nAddr, charge->Trade().c_str(), "no", reason, 0);
    ShowNotice(Utf8ToGbk(notice).c_str());
    charge->SetState(CChargeCenter::kIdle);
    charge->SetPartner(0);
}

void CChatDlg::AnswerChargeRequest(const char* tag)
{
    CChargeCenter* charge = Charge();
    if (m_nBroadcast || charge == nullptr || tag == nullptr || std::strlen(tag) <= kChoiceAt)
        return;
    // A link of a request that is no longer waiting only turns plain.
    if (charge->State() != CChargeCenter::kRequested || charge->Partner() != m_nAddr) {
        qCInfo(lcChatCharge) << "answer to a tutoring request that no longer waits ignored";
        return;
    }
    m_bIsTeacher = 0;
    charge->SetRole(0);
    if (tag[kChoiceAt] == '0') {
        RefuseCharge("", "您拒绝了对方的收费陪练请求。\r\n");
        return;
    }
    const std::int64_t money = charge->Own().moneyFen;
    const std::int64_t price = m_nChargePriceFen;
    if (money == 0 || price > money || price <= 0) {
        RefuseCharge("nomoney", "您帐户余额不足，不能进行收费陪练，请及时进行充值。\r\n");
        return;
    }
    // The price came from the teacher's program: it must be the one the charge server keeps for the teacher.
    const ChargeAccount* teacher = charge->Account(m_nAddr);
    if (teacher == nullptr || teacher->priceFen != price) {
        qCWarning(lcChatCharge) << "tutoring price of" << m_nAddr << "differs from the charge server's";
        RefuseCharge("", "对方的陪练单价与收费服务器上的不符，不能进行收费陪练。\r\n");
        return;
    }
    if (!IsTalking()) {
        RefuseCharge("novideo", "请在收费陪练之前先与对方进行视频或音频对话，调节好视频或者语音的效果。\r\n");
        return;
    }
    const std::int64_t surplus = money / price - 1;
    if (surplus <= 0) {
        RefuseCharge("nomoney", "您帐户余额不足，不能进行收费陪练，请及时进行充值。\r\n");
        return;
    }
    charge->SetPartner(m_nAddr);
    ShowNotice(Utf8ToGbk("您同意了对方的陪练请求，计时已经开始，停止视频或音频可结束本次收费陪练。\r\n").c_str());
    charge->SendChargeResult(m_nAddr, charge->Trade().c_str(), "yes", "", static_cast<int>(surplus));
    if (CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr)
        page->StartCallTimer();
    charge->SetState(CChargeCenter::kRunning);
    m_dwChargeStart = ::GetTickCount();
    SetTimer(TIMER_CHARGE_ACTIVE, kChargeActivePeriod);
}

void CChatDlg::OnChargeRefused(const char*, const char* reason)
{
    CChargeCenter* charge = Charge();
    const std::string why = reason ? reason : "";
    const char* notice = why == "nomoney"   ? "对方帐户余额不足，不能进行收费陪练。\r\n"
                         : why == "novideo" ? "在进行收费陪练之前，需要先与对方进行视频或者音频通话，调节好视频或者语音的效果。\r\n"
                         : why == "toomuch" ? "对方正在与其他人进行收费陪练。\r\n"
                                            : "对方拒绝了您的收费陪练的请求。\r\n";
    ShowNotice(Utf8ToGbk(notice).c_str());
    RemoveLinksByCode("CHGREQ");
    if (charge) {
        charge->SetState(CChargeCenter::kIdle);
        charge->SetPartner(0);
    }
}

void CChatDlg::OnChargeAccepted(const char* trade, int surplus)
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr)
        return;
    ShowNotice(Utf8ToGbk("对方同意了你的收费陪练的请求，现在开始进行计时，停止视频或音频可结束本次收费陪练。\r\n").c_str());
    if (CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr)
        page->StartCallTimer();
    charge->SetPartner(m_nAddr);
    charge->SetState(CChargeCenter::kRunning);
    RemoveLinksByCode("CHGREQ");
    SetTimer(TIMER_CHARGE_MINUTES, kChargeMinutesPeriod);
    SetTimer(TIMER_CHARGE_ACTIVE, kChargeActivePeriod);
    m_dwChargeStart = ::GetTickCount();
    m_nChargeMinutes = surplus;
    m_bIsTeacher = 1;
    charge->SetRole(1);
    charge->SendChargeBegin(trade, m_nAddr, charge->Own().priceFen);
}

void CChatDlg::OnChargeCancelled()
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr || !charge->Enabled() || charge->State() != CChargeCenter::kRequested)
        return;
    ShowNotice(Utf8ToGbk("对方取消了的收费陪练的请求。\r\n").c_str());
    charge->SetState(CChargeCenter::kIdle);
    charge->SetPartner(0);
    RemoveLinksByCode("CHGRSL");
}

void CChatDlg::EndCharge()
{
    KillTimer(TIMER_CHARGE_MINUTES);
    KillTimer(TIMER_CHARGE_ACTIVE);
    CChargeCenter* charge = Charge();
    if (charge == nullptr || charge->State() != CChargeCenter::kRunning || charge->Partner() != m_nAddr)
        return;
    ShowNotice(Utf8ToGbk("停止了视频或音频，计时已停止，本次收费陪练结束。\r\n").c_str());
    qCInfo(lcChatCharge, "stop,login_uid=%u. m_bIsTeacher=%d. m_nAddr=%u.play=%s.", g_dwLoginUid, m_bIsTeacher,
           m_nAddr, RoleText(m_bIsTeacher));
    charge->SendChargeEnd(charge->Trade().c_str(), m_nAddr, RoleText(m_bIsTeacher));
    charge->SetPartner(0);
    charge->SetState(CChargeCenter::kIdle);
}

void CChatDlg::StopChargeMedia()
{
    CChatVideoPage* page = m_pSidePage ? m_pSidePage->PeerVideoPage() : nullptr;
    if (page == nullptr)
        return;
    if (m_bAudioTalk)
        page->OnHangUp();
    if (m_bVideoTalk)
        page->OnStopVideo();
}

int CChatDlg::CanCloseDuringCharge()
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr || !charge->Enabled() || charge->Partner() != m_nAddr)
        return 1;
    switch (charge->State()) {
    case CChargeCenter::kRequesting:
        charge->SetState(CChargeCenter::kIdle);
        charge->SendChargeCancel(charge->Trade().c_str(), m_nAddr);
        charge->SetPartner(0);
        return 1;
    case CChargeCenter::kRequested:
        RefuseCharge("", "您拒绝了对方的收费陪练请求。\r\n");
        return 1;
    case CChargeCenter::kRunning:
        return Prompter().MessageBox(this, QStringLiteral("关闭窗口将会结束收费陪练，你确认要结束本次收费陪练吗?"),
                                     QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION)
                == IDYES
            ? 1
            : 0;
    default:
        return 1;
    }
}

void CChatDlg::OnChargeMinuteCheck()
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr || charge->State() != CChargeCenter::kRunning || charge->Partner() != m_nAddr)
        return;
    if (::GetTickCount() - m_dwChargeStart < static_cast<DWORD>(m_nChargeMinutes) * kMinuteMs)
        return;
    // The stop ends the lesson with the charge server first.
    StopChargeMedia();
    charge->SetState(CChargeCenter::kIdle);
    ShowNotice(Utf8ToGbk("对方余额不足，计时已停止，本次收费陪练结束。\r\n").c_str());
    KillTimer(TIMER_CHARGE_MINUTES);
    KillTimer(TIMER_CHARGE_ACTIVE);
    charge->SetPartner(0);
}

void CChatDlg::OnChargeKeepAlive()
{
    CChargeCenter* charge = Charge();
    if (charge == nullptr || charge->State() != CChargeCenter::kRunning || charge->Partner() != m_nAddr) {
        KillTimer(TIMER_CHARGE_ACTIVE);
        return;
    }
    charge->SendChargeActive(m_nAddr, charge->Trade().c_str());
}
