#pragma once

#include "ChatDlgIds.h"

#include <QObject>

#include <cstdint>
#include <memory>

struct DirectTransferSession;
class IChatExchangeHost;
struct DirectTransferRecord;
struct FileExchangeRecord;
struct FileRequestRecord;
struct OlderFileMessage;

// The older file exchange, for a peer whose client takes files only that way: offers and answers in the older
// request form, the file moved by the exchange table (directly over UDP or relayed by the server) or by a
// direct session of kind "cht" through the file relay. A QObject so that the session's reports, made on its
// own threads, reach it on the window's thread only while it lives.
class CChatExchange final : public QObject, private CChatDlgIds {
public:
    explicit CChatExchange(IChatExchangeHost& host);
    ~CChatExchange() override;
    CChatExchange(const CChatExchange&) = delete;
    CChatExchange& operator=(const CChatExchange&) = delete;

    // The peer's client speaks only the older exchange, and is new enough for it.
    bool UsesOlderExchange();
    // The chosen file offered over the exchange; 1 as a file offer that was made or refused with a notice.
    int OfferOverOlderExchange();
    // WM_CHAT_NOTIFY 25: an offer, answer or channel change of the older file exchange.
    void OnOlderFileRequest(const FileRequestRecord* record);
    // The side page's word on the exchange's file (0 it ended quietly).
    void OnExchangeEvent(int code);
    void OnDirectTransferState(int state);
    // A relayed "dtrans" message of kind "cht" from the peer: 1 taken by the session.
    int OnDirectTransferMessage(const DirectTransferRecord& record);
    // WM_CHAT_NOTIFY 26, 35 and 36: a relayed exchange packet of the peer, the server's word on ours.
    void OnExchangePacket(const FileExchangeRecord* record);
    void OnExchangeSignal(int passedOn);
    // TIMER_EXCHANGE_RETRY and TIMER_DIRECT_CLOSE.
    void OnExchangeTimer(UINT_PTR id);
    // The window closes: a waiting offer is withdrawn, a running exchange stopped and the peer told.
    void StopOlderExchange();
    // The user signed out: the session closes and nothing is under way any more.
    void OnSignOut();
    void CloseDirect();

    // A file of the exchange waits or moves.
    bool IsBusy() const { return m_busy != 0; }
    DirectTransferSession* DirectSession() const { return m_pDirect.get(); }
    std::uint16_t ExchangeMode() const { return m_wFileMode; }

private:
    bool PeerDirectOverUdp();
    int SendOlderRequest(std::int16_t mode, int changeMode);
    int SendOlderResult(const char* result);
    int SendOlderMessage(OlderFileMessage& message, std::int16_t mode, int changeMode);
    void OnOlderExchangeAnswer(const FileRequestRecord& record);
    void OnExchangeChangeAnswer(const FileRequestRecord& record);
    void StartExchangeSend(std::uint32_t offset);
    void AddExchangeItem(int mode, int sending, std::uint32_t offset);
    void EndExchange(int code);
    bool AskChannelChange(std::int16_t mode);
    int StartDirectSend(std::uint32_t offset);
    int InitDirect(std::uint32_t offset, int direction);
    void FailDirectStart(int code);
    void Notice(const char* utf8);

    IChatExchangeHost& m_host;
    int m_busy = 0;
    std::uint16_t m_wExchangeMode = 0;
    std::uint16_t m_wFileMode = 0;
    int m_bRetryPending = 0;
    int m_bDirectSwitched = 0;
    // Our older offer waits for the peer's answer.
    bool m_bOlderOfferSent = false;
    std::unique_ptr<DirectTransferSession> m_pDirect;
};
