/*
 * Holds the record of one lesson and translates between it and two kinds of message: texts
 * exchanged with the peer and packets exchanged with the charge server. Incoming peer texts are
 * sorted by sub-command and then by request or status, checked against the current lesson, and
 * passed to the peer's chat window, which the host opens. Outgoing messages are arrays of names
 * and values handed to one of two common senders. The handlers read state, role and partner but do
 * not advance them; that is left to callers of the setters. Host and login uid must be set before
 * anything is sent.
 */
#include "ChargeCenter.h"

#include "AppFolder.h"
#include "ChargeMoney.h"
#include "CommandMessage.h"
#include "MessageWriter.h"
#include "MrdMessages.h"
#include "PrivateProfile.h"
#include "ProtoPacket.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcCharge, "vorlan.services.charge")

namespace {

// Longest texts accepted from packet parameters, without the terminator, for which Parameter adds
// a byte.
constexpr std::size_t kParameterMax = 30;
constexpr std::size_t kUserNameMax = 63;
constexpr std::size_t kTradeReplyMax = 63;
constexpr std::size_t kUidTextMax = 31;

// An absent field and an empty one both return empty text; only found tells them apart.
std::string Field(const char* msg, const char* key, bool* found)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    *found = CommandMessageGetField(msg, key, value, sizeof value) == 1;
    return value;
}

// A decimal uid of at most ten digits that fits 32 bits.
bool ParseUid(const std::string& text, std::uint32_t* uid)
{
    // The digit test also refuses signs and blanks, which strtoull would accept, and ten digits
    // cannot overflow its 64 bits. So 4294967295 passes and 4294967296 is refused by the range
    // test below. On failure uid is left untouched.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return false;
    *uid = static_cast<std::uint32_t>(value);
    return true;
}

bool Parameter(CProtoPacket& packet, const char* name, std::size_t max, std::string* out)
{
    // The buffer is zeroed and one byte longer than the size given to GetPara, so the text stays
    // terminated even if that size is filled completely. On failure out keeps its old value.
    std::string buffer(max + 1, '\0');
    if (!packet.GetPara(name, buffer.data(), static_cast<int>(max)))
        return false;
    *out = buffer.c_str();
    return true;
}

// The trade string of a message, refused when missing or longer than a trade string can be.
bool ReadTrade(const char* msg, std::string* trade)
{
    bool found = false;
    *trade = Field(msg, "tradestr", &found);
    if (!found || trade->empty() || trade->size() > CChargeCenter::kMaxTrade) {
        qCWarning(lcCharge) << "tutoring message with a missing or over-long trade string dropped";
        return false;
    }
    return true;
}

std::string Decimal(std::uint32_t value)
{
    return std::to_string(value);
}

// The charge server's answers only: a display name has no main window to go to here.
class CChargeRoutes final : public IMrdRoutes {
public:
    explicit CChargeRoutes(CChargeCenter& center) : m_center(center) {}
    bool ApplyDisplayName(std::uint32_t, const char*) override { return false; }
    void OnChargeInformation(CProtoPacket& packet) override { m_center.ParseChargeInformation(packet); }
    void OnChargeTradeReply(CProtoPacket& packet) override { m_center.OnChargeTradeReply(packet); }

private:
    // Borrowed: the object lives on the stack of OnChargeServerMessage for a single ProcessOld
    // call.
    CChargeCenter& m_center;
};

} // namespace

// The pointer leads into the map: storing other accounts does not move it, but Reset invalidates
// it. The login user's own account is kept apart in m_own.
const ChargeAccount* CChargeCenter::Account(std::uint32_t uid) const
{
    const auto found = m_accounts.find(uid);
    return found != m_accounts.end() ? &found->second : nullptr;
}

// The host, the login uid and the tutoring switch survive, so a new login has to set its own uid.
void CChargeCenter::Reset()
{
    m_nServerUid = 0;
    m_accounts.clear();
    m_own = ChargeAccount();
    m_nState = kIdle;
    m_nRole = 0;
    m_strTrade.clear();
    m_nPartner = 0;
}

void CChargeCenter::LoadSwitch()
{
    const std::string ini = GetAppPath("VorlanConfig.ini");
    m_bEnabled = GetPrivateProfileInt("charge", "enable", 0, ini.c_str()) == 1;
}

void CChargeCenter::LoadChargeServerUid()
{
    const std::string ini = GetAppPath("VorlanConfig.ini");
    char text[21] = {};
    GetPrivateProfileString("charge", "server_uid", "", text, sizeof text, ini.c_str());
    std::uint32_t uid = 0;
    m_nServerUid = ParseUid(text, &uid) ? uid : 0;
    // The login uid must already be set, as it names the account asked for. The answer comes later
    // through ParseChargeInformation and fills m_own, whose price SendChargeRequest quotes; a
    // request made earlier would quote 0.
    SendChargeGetInformation(m_nLoginUid);
}

// fields holds names and values in turn, and count is the number of strings, not of pairs; a name
// left without a value at the end is not sent. The result is 1 only when the host took the bytes,
// 0 for no host, a message that could not be built, or a failed send.
int CChargeCenter::SendSwitch(std::uint32_t peer, const char* subcmd, const char* trade, const char* const* fields,
                              int count)
{
    if (m_pHost == nullptr)
        return 0;
    char tid[32];
    std::snprintf(tid, sizeof tid, "SWH_chrg_%u", peer);
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(msg, sizeof msg, "SWH");
    writer.Text("tid", tid).Unsigned("dst", peer).Unsigned("src", m_nLoginUid).Text("cmd", "charge");
    writer.Text("subcmd", subcmd).Text("tradestr", trade);
    for (int i = 0; i + 1 < count; i += 2)
        writer.Text(fields[i], fields[i + 1]);
    if (!writer.Result())
        return 0;
    return m_pHost->SendToServer(msg, static_cast<int>(std::strlen(msg))) > 0 ? 1 : 0;
}

int CChargeCenter::SendChargeRequest(std::uint32_t peer)
{
    char trade[kMaxTrade + 1];
    if (!MakeTradeString(trade, sizeof trade, m_nLoginUid, peer))
        return 0;
    // Kept before sending because OnResult matches the peer's answer against it; it stays even
    // when the send fails. The answer is accepted only if the caller has also set the partner and
    // the state kRequesting.
    m_strTrade = trade;
    const std::string price = FormatFen(m_own.priceFen);
    const char* fields[] = {"price", price.c_str(), "request", "go"};
    return SendSwitch(peer, "operate", trade, fields, 4);
}

int CChargeCenter::SendChargeResult(std::uint32_t peer, const char* trade, const char* result, const char* reason,
                                    int surplus)
{
    const std::string count = std::to_string(surplus);
    // Room for four pairs, two of them optional. A null or empty reason and a negative surplus are
    // left out: "no", "toomuch", 0 sends eight strings, while "yes" with no reason and surplus 5
    // sends six.
    const char* fields[8] = {"result", result, "request", "back"};
    int n = 4;
    if (reason != nullptr && *reason) {
        fields[n++] = "reason";
        fields[n++] = reason;
    }
    if (surplus >= 0) {
        fields[n++] = "surplus";
        fields[n++] = count.c_str();
    }
    return SendSwitch(peer, "operate", trade, fields, n);
}

int CChargeCenter::SendChargeCancel(const char* trade, std::uint32_t peer)
{
    // A cancel carries a status and no request, which is how OnOperate on the other side tells it
    // from a request or an answer.
    const char* fields[] = {"status", "cancel"};
    return SendSwitch(peer, "operate", trade, fields, 2);
}

int CChargeCenter::SendChargeActive(std::uint32_t peer, const char* trade)
{
    const char* fields[] = {"request", "back"};
    return SendSwitch(peer, "active", trade, fields, 2);
}

// Takes names and values in turn, with count as the number of strings. Nothing is sent unless the
// command, the Tid and each pair were packed and the finished message was built. It travels over
// the same host connection as the peer messages, so a result of 1 means handed over, not answered.
int CChargeCenter::SendChargeServer(const char* const* parameters, int count)
{
    CProtoPacket packet;
    if (m_pHost == nullptr || !packet.PackCmd("ParlaxoCharge"))
        return 0;
    const std::string tid = std::to_string(ProgramSeqCounter().Next());
    if (!packet.PackPara("Tid", tid.c_str()))
        return 0;
    for (int i = 0; i + 1 < count; i += 2) {
        if (!packet.PackPara(parameters[i], parameters[i + 1]))
            return 0;
    }
    char msg[CMD_MSG_BUFFER_SIZE];
    if (!BuildMrdMessage(packet, msg, sizeof msg))
        return 0;
    return m_pHost->SendToServer(msg, static_cast<int>(std::strlen(msg))) > 0 ? 1 : 0;
}

int CChargeCenter::SendChargeGetInformation(std::uint32_t uid)
{
    // The array below only borrows the text, so the number needs a named string that lives until
    // the send returns; the other senders do the same.
    const std::string who = Decimal(uid);
    const char* parameters[] = {"Uid", who.c_str(), "SubCommand", "GetInfomation"};
    return SendChargeServer(parameters, 4);
}

int CChargeCenter::SendChargeServerActive(std::uint32_t uid, std::uint32_t teacher, std::uint32_t student,
                                          const char* trade)
{
    const std::string who = Decimal(uid);
    const std::string teacherText = Decimal(teacher);
    const std::string studentText = Decimal(student);
    const char* parameters[] = {"Uid", who.c_str(), "SubCommand", "Active", "TeacherId", teacherText.c_str(),
                                "StudentId", studentText.c_str(), "TradeString", trade};
    return SendChargeServer(parameters, 10);
}

int CChargeCenter::SendChargeBegin(const char* trade, std::uint32_t student, std::int64_t priceFen)
{
    const std::string price = FormatFen(priceFen);
    // Only the teaching side may call this, since the login user is always entered as the teacher.
    const std::string teacherText = Decimal(m_nLoginUid);
    const std::string studentText = Decimal(student);
    const char* parameters[] = {"SubCommand", "BeginCharge", "TradeString", trade, "Price", price.c_str(),
                                "TeacherId", teacherText.c_str(), "StudentId", studentText.c_str()};
    return SendChargeServer(parameters, 10);
}

int CChargeCenter::SendChargeEnd(const char* trade, std::uint32_t partner, const char* role)
{
    // The exact spelling "teachar" selects the teaching side. With login 5 and partner 9 it gives
    // TeacherId 5 and StudentId 9; any other role, null included, swaps the two.
    const bool teacher = role != nullptr && std::strcmp(role, "teachar") == 0;
    const std::string teacherText = Decimal(teacher ? m_nLoginUid : partner);
    const std::string studentText = Decimal(teacher ? partner : m_nLoginUid);
    const char* parameters[] = {"SubCommand", "EndCharge", "TradeString", trade, "TeacherId", teacherText.c_str(),
                                "StudentId", studentText.c_str()};
    qCInfo(lcCharge, "login=%u. trade_uid=%u. EndCharge=%s.", m_nLoginUid, partner, trade);
    return SendChargeServer(parameters, 8);
}

bool CChargeCenter::IsCurrent(std::uint32_t src, const char* trade) const
{
    // Zero and the empty text mean no partner and no trade, as after Reset, so they must never
    // match. Sender and trade string have to agree together: the right partner with an earlier
    // lesson's trade is refused.
    return src != 0 && src == m_nPartner && !m_strTrade.empty() && m_strTrade == trade;
}

void CChargeCenter::OnChargeSwitchMessage(const char* msg)
{
    bool hasSrc = false;
    bool hasSubcmd = false;
    const std::string srcText = Field(msg, "src", &hasSrc);
    const std::string subcmd = Field(msg, "subcmd", &hasSubcmd);
    std::uint32_t src = 0;
    if (!hasSrc || !hasSubcmd || !ParseUid(srcText, &src)) {
        qCWarning(lcCharge) << "tutoring message without a sender or sub-command dropped";
        return;
    }
    if (subcmd == "operate")
        OnOperate(src, msg);
    else if (subcmd == "active")
        OnActive(src, msg);
    else
        qCInfo(lcCharge) << "tutoring message" << subcmd.c_str() << "of" << src << "ignored";
}

void CChargeCenter::OnOperate(std::uint32_t src, const char* msg)
{
    bool hasRequest = false;
    const std::string request = Field(msg, "request", &hasRequest);
    if (!hasRequest) {
        bool hasStatus = false;
        if (Field(msg, "status", &hasStatus) == "cancel")
            OnCancel(src, msg);
        // Without a request only a cancel has a meaning; another status ends here silently, as
        // does an unknown request value below.
        return;
    }
    if (request == "go")
        OnRequest(src, msg);
    else if (request == "back")
        OnResult(src, msg);
}

void CChargeCenter::OnRequest(std::uint32_t src, const char* msg)
{
    std::string trade;
    bool hasPrice = false;
    const std::string priceText = Field(msg, "price", &hasPrice);
    std::int64_t price = 0;
    if (!ReadTrade(msg, &trade) || !hasPrice || !ParseFen(priceText.c_str(), &price)) {
        qCWarning(lcCharge) << "tutoring request of" << src << "without a valid price dropped";
        return;
    }
    IChargeWindow* window = m_pHost ? m_pHost->OpenChargeWindow(src) : nullptr;
    // Without a window nobody can be asked, and the peer gets no answer. A window also proves that
    // the host exists, so the calls below need no further check.
    if (window == nullptr)
        return;
    m_pHost->PlayRequestSound();
    // Only an idle side takes a new request; the window tells the user when it is busy.
    const bool wasIdle = m_nState == kIdle;
    // The state was read before this call because the window may change it while taking the
    // request; testing it afterwards could make a newly accepted request look busy.
    const int asked = window->OnChargeRequest(trade.c_str(), price);
    if (asked && wasIdle) {
        // Set only for a request that was taken, so a refused one cannot displace the trade of the
        // current lesson. The partner is not set here; a later cancel matches only once SetPartner
        // and the state kRequested are in place.
        m_strTrade = trade;
        // The student checks the price against the teacher's account before answering.
        SendChargeGetInformation(src);
        // The own account is fetched again as well, so the balance in m_own is renewed along with
        // the teacher's price.
        SendChargeGetInformation(m_nLoginUid);
        return;
    }
    // Reached when the window declined or a lesson was already under way; either way the peer is
    // told "toomuch".
    SendChargeResult(src, trade.c_str(), "no", "toomuch", 0);
}

void CChargeCenter::OnResult(std::uint32_t src, const char* msg)
{
    std::string trade;
    bool hasResult = false;
    const std::string result = Field(msg, "result", &hasResult);
    if (!ReadTrade(msg, &trade) || !hasResult)
        return;
    // Only the side that asked, and is still waiting, takes an answer. Once the state has moved
    // on, a repeated answer is dropped here and does not reach the window.
    if (m_nState != kRequesting || !IsCurrent(src, trade.c_str())) {
        qCWarning(lcCharge) << "tutoring answer of" << src << "for no request of ours dropped";
        return;
    }
    if (result != "yes" && result != "no")
        return;
    int surplus = 0;
    if (result == "yes") {
        bool hasSurplus = false;
        const std::string surplusText = Field(msg, "surplus", &hasSurplus);
        std::uint32_t value = 0;
        // ParseUid serves as a plain parser for unsigned numbers, so "-1" is refused. The extra
        // limit keeps the value within int: 2147483647 is taken, 2147483648 is dropped.
        if (!hasSurplus || !ParseUid(surplusText, &value) || value > 0x7FFFFFFF) {
            qCWarning(lcCharge) << "tutoring acceptance of" << src << "with a bad surplus dropped";
            return;
        }
        surplus = static_cast<int>(value);
    }
    IChargeWindow* window = m_pHost ? m_pHost->OpenChargeWindow(src) : nullptr;
    if (window == nullptr)
        return;
    if (result == "no") {
        bool hasReason = false;
        // The reason is optional: when it is absent the window gets an empty text.
        window->OnChargeRefused(trade.c_str(), Field(msg, "reason", &hasReason).c_str());
    } else {
        window->OnChargeAccepted(trade.c_str(), surplus);
    }
}

void CChargeCenter::OnCancel(std::uint32_t src, const char* msg)
{
    std::string trade;
    if (!ReadTrade(msg, &trade))
        return;
    // A cancel counts only while the request is still waiting on this side; during a running
    // lesson it is dropped.
    if (m_nState != kRequested || !IsCurrent(src, trade.c_str())) {
        qCWarning(lcCharge) << "tutoring cancel of" << src << "for no request to us dropped";
        return;
    }
    if (IChargeWindow* window = m_pHost ? m_pHost->OpenChargeWindow(src) : nullptr)
        window->OnChargeCancelled();
}

void CChargeCenter::OnActive(std::uint32_t src, const char* msg)
{
    std::string trade;
    if (!ReadTrade(msg, &trade))
        return;
    if (m_nState != kRunning || !IsCurrent(src, trade.c_str())) {
        qCInfo(lcCharge) << "tutoring heartbeat of" << src << "for no running lesson ignored";
        return;
    }
    // The role decides who is who: with login 5 and sender 9, role 1 reports teacher 5 and student
    // 9, role 0 the reverse.
    const std::uint32_t teacher = m_nRole == 1 ? m_nLoginUid : src;
    const std::uint32_t student = m_nRole == 1 ? src : m_nLoginUid;
    // The uid reported as active is the sender's, so each side vouches for the other and not for
    // itself.
    SendChargeServerActive(src, teacher, student, trade.c_str());
}

void CChargeCenter::OnChargeServerMessage(const char* msg)
{
    // ProcessOld calls back through this adapter, which leads a recognised packet to
    // ParseChargeInformation or OnChargeTradeReply.
    CChargeRoutes routes(*this);
    if (ProcessOld(msg, &routes) != 1)
        qCWarning(lcCharge) << "charge server message that does not parse dropped";
}

void CChargeCenter::ParseChargeInformation(CProtoPacket& packet)
{
    std::string uidText;
    std::string priceText;
    std::string moneyText;
    std::string typeText;
    // Filled locally and stored only after the required fields have parsed, so a bad packet leaves
    // the earlier account unchanged.
    ChargeAccount account;
    if (!Parameter(packet, "Uid", kParameterMax, &uidText) || !Parameter(packet, "Price", kParameterMax, &priceText)
        || !Parameter(packet, "Money", kParameterMax, &moneyText)
        || !Parameter(packet, "UserType", kParameterMax, &typeText) || !ParseUid(uidText, &account.uid)
        || !ParseFen(priceText.c_str(), &account.priceFen) || !ParseFen(moneyText.c_str(), &account.moneyFen)) {
        qCWarning(lcCharge) << "account information with a missing or bad field dropped";
        return;
    }
    account.userType = std::atoi(typeText.c_str());
    // The result is ignored on purpose: the name is optional, and an account without one is stored
    // with an empty name.
    Parameter(packet, "UserName", kUserNameMax, &account.userName);
    // Compares with the present login uid, so that must be set before replies arrive; otherwise
    // the own account would land among the others and m_own would keep its defaults.
    if (account.uid == m_nLoginUid)
        m_own = account;
    else
        m_accounts[account.uid] = account;
}

void CChargeCenter::OnChargeTradeReply(CProtoPacket& packet)
{
    std::string trade;
    std::string teacherText;
    std::string studentText;
    std::uint32_t teacher = 0;
    std::uint32_t student = 0;
    if (!Parameter(packet, "TradeString", kTradeReplyMax, &trade) || !Parameter(packet, "TeacherId", kUidTextMax, &teacherText)
        || !Parameter(packet, "StudentId", kUidTextMax, &studentText) || !ParseUid(teacherText, &teacher)
        || !ParseUid(studentText, &student)) {
        qCWarning(lcCharge) << "rating request with a missing field dropped";
        return;
    }
    if (trade != m_strTrade) {
        qCWarning(lcCharge) << "rating request for a lesson that is not ours dropped";
        return;
    }
    // The partner is whichever side is not the login user: for login 5, teacher 5 with student 9
    // and teacher 9 with student 5 both give 9. If neither is 5 the result is 0 and the request is
    // ignored.
    const std::uint32_t partner = student == m_nLoginUid ? teacher : teacher == m_nLoginUid ? student : 0;
    if (partner == 0)
        return;
    // Media stops before the rating is shown. A missing window does not prevent the rating, which
    // goes through the host.
    if (IChargeWindow* window = m_pHost ? m_pHost->OpenChargeWindow(partner) : nullptr)
        window->StopChargeMedia();
    qCInfo(lcCharge) << "the charge server asks for the rating of the lesson with" << partner;
    if (m_pHost)
        m_pHost->ShowRating(partner, trade.c_str());
}

// The longest text is two uids of 10 digits, 14 digits of time and 24 hex digits of the id, 58
// characters in total, which fits kMaxTrade. A longer format must stay within that limit, or
// ReadTrade on the receiving side drops the message.
int MakeTradeString(char* out, std::size_t outSize, std::uint32_t requester, std::uint32_t peer)
{
    if (out == nullptr || outSize == 0)
        return 0;
    out[0] = '\0';
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return 0;
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const int written = std::snprintf(out, outSize, "%u%u%s%.8x%.4x%.4x%.2x%.2x%.2x%.2x", requester, peer,
                                      now.constData(), id.data1, id.data2, id.data3, id.data4[0], id.data4[1],
                                      id.data4[2], id.data4[3]);
    // snprintf returns the length the full text would need, so a value of outSize or more means it
    // was cut. The output is then emptied, because a shortened trade string could lose part of its
    // random end.
    if (written <= 0 || static_cast<std::size_t>(written) >= outSize) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

CChargeCenter& ProgramChargeCenter()
{
    // Built on the first call and without a host; until SetHost is called its senders return 0 and
    // no window is opened.
    static CChargeCenter center;
    return center;
}
