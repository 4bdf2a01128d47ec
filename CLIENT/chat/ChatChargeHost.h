#pragma once

#include <QString>

#include <cstdint>
#include <string>

class CChargeCenter;

// What paid tutoring asks of the chat window it runs in.
class IChatChargeHost {
public:
    virtual ~IChatChargeHost() = default;

    // The program's tutoring record; null when there is none.
    virtual CChargeCenter* ChargeCenter() = 0;
    // The peer of the window, whether it looks away, whether a talk with it runs, and whether the window
    // broadcasts (then there is no tutoring).
    virtual std::uint32_t ChargePeer() const = 0;
    virtual bool ChargePeerAway() const = 0;
    virtual bool ChargeTalking() const = 0;
    virtual bool ChargeBroadcasting() const = 0;
    // A notice line, and plain notice text (GBK).
    virtual void ShowChargeNotice(const std::string& text) = 0;
    virtual void AppendChargeNotice(const std::string& text) = 0;
    // An action link of a tutoring request: its text (GBK), its code and the choice it stands for.
    virtual void InsertChargeLink(const std::string& text, const char* code, char choice) = 0;
    virtual void RemoveChargeLinks(const char* code) = 0;
    // A message box over the window; the button the user chose.
    virtual int AskAboutCharge(const QString& text, unsigned type) = 0;
    // The present page for the peer; false when there is none.
    virtual bool OpenChargePresents() = 0;
    // The talk's clock on the peer's video page starts; the talk stops.
    virtual void StartChargeCallTimer() = 0;
    virtual void StopChargeTalk() = 0;
};
