#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CProtoPacket;

// The chat window of a lesson's peer, as the tutoring record drives it. Texts are GBK.
class IChargeWindow {
public:
    virtual ~IChargeWindow() = default;
    // Non-zero when the user is asked, 0 when this side is busy.
    virtual int OnChargeRequest(const char* trade, std::int64_t priceFen) = 0;
    virtual void OnChargeRefused(const char* trade, const char* reason) = 0;
    virtual void OnChargeAccepted(const char* trade, int surplus) = 0;
    virtual void OnChargeCancelled() = 0;
    virtual void StopChargeMedia() = 0;
};

// What the tutoring record asks of the main window.
class IChargeHost {
public:
    virtual ~IChargeHost() = default;
    // Finds the user (registering a stranger) and opens or raises the chat window with it; null when none.
    virtual IChargeWindow* OpenChargeWindow(std::uint32_t uid) = 0;
    virtual void PlayRequestSound() = 0;
    // 1 when the bytes went to the main server connection.
    virtual int SendToServer(const char* bytes, int count) = 0;
    // The charge server asks for the rating of the lesson with partner (trade: the lesson's trade text).
    virtual void ShowRating(std::uint32_t partner, const char* trade) { (void)partner, (void)trade; }
};

// A user's tutoring account as the charge server tells it; amounts in fen.
struct ChargeAccount {
    std::uint32_t uid = 0;
    std::string userName; // GBK
    std::int64_t priceFen = 0;
    std::int64_t moneyFen = 0;
    std::int32_t userType = 0;
};

// The program's one paid lesson at a time: its state, the two sides, the trade string that names it, and the
// accounts the charge server reported. Peer messages ("SWH" cmd "charge") and the charge server's replies
// ("MRD" with a "ParlaxoCharge" packet) come here; a message that does not belong to the current lesson is
// dropped and logged. User-interface thread only.
class CChargeCenter {
public:
    enum : int { kIdle = 0, kRequesting = 1, kRequested = 2, kRunning = 3 };
    static constexpr std::size_t kMaxTrade = 67;

    explicit CChargeCenter(IChargeHost* host = nullptr) : m_pHost(host) {}
    virtual ~CChargeCenter() = default;

    void SetHost(IChargeHost* host) { m_pHost = host; }
    // Forgets the lesson and every account: a new login starts from nothing.
    void Reset();
    void SetLoginUid(std::uint32_t uid) { m_nLoginUid = uid; }
    std::uint32_t LoginUid() const { return m_nLoginUid; }
    // The tutoring switch ("enable" in section "charge" of the configuration), off unless it says 1.
    bool Enabled() const { return m_bEnabled; }
    void SetEnabled(bool on) { m_bEnabled = on; }
    void LoadSwitch();
    // After login with the switch on: the charge server's uid from the configuration, then the own account.
    void LoadChargeServerUid();

    // Makes a new trade string for the peer, keeps it as the current one and sends the request.
    int SendChargeRequest(std::uint32_t peer);
    int SendChargeResult(std::uint32_t peer, const char* trade, const char* result, const char* reason, int surplus);
    int SendChargeCancel(const char* trade, std::uint32_t peer);
    int SendChargeActive(std::uint32_t peer, const char* trade);
    int SendChargeGetInformation(std::uint32_t uid);
    int SendChargeServerActive(std::uint32_t uid, std::uint32_t teacher, std::uint32_t student, const char* trade);
    int SendChargeBegin(const char* trade, std::uint32_t student, std::int64_t priceFen);
    // role "teachar" when the login user teaches, anything else when it learns.
    int SendChargeEnd(const char* trade, std::uint32_t partner, const char* role);

    // A relayed "SWH" message with cmd "charge" (the whole text).
    void OnChargeSwitchMessage(const char* msg);
    // An "MRD" message (the whole text); the main window routes its own through ProcessOld to the two below.
    void OnChargeServerMessage(const char* msg);
    // The charge server's account information ("PutInfomation") and rating request ("UserPinJia").
    void ParseChargeInformation(CProtoPacket& packet);
    void OnChargeTradeReply(CProtoPacket& packet);

    // The lesson.
    int State() const { return m_nState; }
    void SetState(int state) { m_nState = state; }
    int Role() const { return m_nRole; }
    void SetRole(int teacher) { m_nRole = teacher ? 1 : 0; }
    const std::string& Trade() const { return m_strTrade; }
    std::uint32_t Partner() const { return m_nPartner; }
    void SetPartner(std::uint32_t uid) { m_nPartner = uid; }
    const ChargeAccount& Own() const { return m_own; }
    // The account of another user, or null when the charge server told nothing of it.
    const ChargeAccount* Account(std::uint32_t uid) const;
    std::uint32_t ChargeServerUid() const { return m_nServerUid; }

private:
    int SendSwitch(std::uint32_t peer, const char* subcmd, const char* trade, const char* const* fields, int count);
    int SendChargeServer(const char* const* parameters, int count);
    void OnOperate(std::uint32_t src, const char* msg);
    void OnRequest(std::uint32_t src, const char* msg);
    void OnResult(std::uint32_t src, const char* msg);
    void OnCancel(std::uint32_t src, const char* msg);
    void OnActive(std::uint32_t src, const char* msg);
    // Whether a message of src about trade belongs to the current lesson.
    bool IsCurrent(std::uint32_t src, const char* trade) const;

    IChargeHost* m_pHost;
    std::uint32_t m_nLoginUid = 0;
    bool m_bEnabled = false;
    std::uint32_t m_nServerUid = 0;
    std::map<std::uint32_t, ChargeAccount> m_accounts;
    ChargeAccount m_own;
    int m_nState = kIdle;
    int m_nRole = 0;
    std::string m_strTrade;
    std::uint32_t m_nPartner = 0;
};

// "%lu%lu%s%.8x%.4x%.4x%.2x%.2x%.2x%.2x": requester, peer, local time, a fresh random id; 1, or 0 with an
// empty text when no id could be made.
int MakeTradeString(char* out, std::size_t outSize, std::uint32_t requester, std::uint32_t peer);

// The program's tutoring record.
CChargeCenter& ProgramChargeCenter();
