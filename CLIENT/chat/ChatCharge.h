#pragma once

#include "WinTypes.h"

#include <QObject>

#include <cstdint>

class CChargeCenter;
class IChatChargeHost;

// Paid tutoring over a running talk with the window's peer: the request and its answer, the teacher's
// check of the paid minutes and the heartbeat of a running lesson, timed on the current timer source.
// The lesson itself is the program's tutoring record.
class CChatCharge final : public QObject {
public:
    static constexpr UINT kMinutesPeriod = 5000;
    static constexpr UINT kActivePeriod = 20000;

    explicit CChatCharge(IChatChargeHost& host);
    ~CChatCharge() override;
    CChatCharge(const CChatCharge&) = delete;
    CChatCharge& operator=(const CChatCharge&) = delete;

    // Asks the peer for a lesson (the charge button); without tutoring it offers a present.
    void Request();
    void CancelRequest();
    // The peer asks for a lesson at priceFen a minute: non-zero when the user is asked.
    int OnRequest(std::int64_t priceFen);
    // tag: the clicked action text of a "CHGRSL" link.
    void Answer(const char* tag);
    void OnRefused(const char* reason);
    void OnAccepted(const char* trade, int surplus);
    void OnCancelled();
    // The talk stopped or the window closes: a running lesson with the peer ends.
    void End();
    // 0 keeps the window open.
    int CanClose();
    // Asks the tutoring record for the user's account, where tutoring is on.
    void Query();

    // The minutes the student's money pays for, less one (the teacher's side).
    int Minutes() const { return m_minutes; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CChargeCenter* Center() const;
    void Refuse(const char* reason, const char* notice);
    void OnMinuteCheck();
    void OnKeepAlive();
    // The heartbeat, and with minutes the teacher's minute check, start anew.
    void StartTimers(bool minutes);
    void StopTimers();
    void StartTimer(int& key, UINT periodMs);
    void StopTimer(int& key);

    IChatChargeHost& m_host;
    std::int64_t m_priceFen = 0;
    int m_minutes = 0;
    DWORD m_start = 0;
    bool m_teacher = false;
    int m_minutesKey = 0;
    int m_activeKey = 0;
};
