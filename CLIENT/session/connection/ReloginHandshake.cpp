/*
 * Settles how failed connects, relogin answers and sign-ins change the handshake, and judges an
 * acknowledgement by its login time.
 */
#include "ReloginHandshake.h"

#include "ServerEvents.h"

#include <cstring>

bool CReloginHandshake::ConnectFailed()
{
    // Tests for equality, so call this once after each counted attempt; a count already past 5
    // would not match.
    if (m_attempts != kReconnectsBeforeNotice)
        return false;
    m_attempts = 0;
    return true;
}

bool CReloginHandshake::TakeAnswer()
{
    const bool answers = m_reloginSent;
    m_reloginSent = false;
    return answers;
}

void CReloginHandshake::SignedIn(std::uint32_t now)
{
    m_manualOffline = false;
    m_attempts = 0;
    m_lastServerReply = now;
}

ReloginVerdict JudgeReloginAck(const LoginAckRecord& record, const char* sessionLoginTime)
{
    if (!record.hasTimes)
        return ReloginVerdict::StayOffline;
    // An empty last login differs from a non-empty session time and so also means Restart.
    if (std::strncmp(record.timelast, sessionLoginTime, sizeof record.timelast) != 0)
        return ReloginVerdict::Restart;
    return ReloginVerdict::Resume;
}
