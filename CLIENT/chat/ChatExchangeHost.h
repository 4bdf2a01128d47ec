#pragma once

#include "WinTypes.h"

#include <QString>

#include <cstdint>
#include <string>

struct DirectTransferSession;
struct ChatChosenFile;
struct OlderFileMessage;
struct UserRecord;

// What the older file exchange asks of the chat window it runs in.
class IChatExchangeHost {
public:
    virtual ~IChatExchangeHost() = default;

    // The peer: its uid, its record (null when there is none), its name; whether the window broadcasts.
    virtual std::uint32_t ExchangePeer() const = 0;
    virtual UserRecord* ExchangePeerRecord() = 0;
    virtual QString ExchangePeerName() const = 0;
    virtual bool ExchangeBroadcasting() const = 0;
    // The file the user chose last, which the exchange offers and sends.
    virtual ChatChosenFile& ExchangeFile() = 0;
    // A request or answer of the exchange to the peer; 1 when it went out.
    virtual int SendExchangeMessage(const OlderFileMessage& message) = 0;

    // A notice line (GBK); the input box takes the focus; the peer moves up the recent contacts.
    virtual void ShowExchangeNotice(const std::string& text) = 0;
    virtual void FocusExchangeInput() = 0;
    virtual void TouchExchangePeer() = 0;

    // The side page: shown for a file that starts, the exchange's item in a mode (false without a page), the
    // item of a direct session, and the item taken away.
    virtual void ShowExchangePage() = 0;
    virtual bool AddExchangeItem(int mode, int sending, std::uint32_t offset) = 0;
    virtual void AddSessionItem(DirectTransferSession* session) = 0;
    virtual void RemoveExchangeItem() = 0;

    // The window's timers (CChatDlgIds::TIMER_EXCHANGE_RETRY, TIMER_DIRECT_CLOSE).
    virtual void SetExchangeTimer(UINT_PTR id, UINT ms) = 0;
    virtual void KillExchangeTimer(UINT_PTR id) = 0;
};
