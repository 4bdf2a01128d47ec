#pragma once

#include <cstdint>

struct LoginAckRecord;

// Longer than this (milliseconds) without a sign of life from the server counts as a lost connection.
inline constexpr std::uint32_t kServerSilenceLimit = 50000;
// After this many failed reconnects in a row the user is told that the network is down.
inline constexpr int kReconnectsBeforeNotice = 5;

// What the relogin after a lost connection remembers between the server's answers: whether the user chose
// to stay offline, how many reconnects were tried, whether a relogin waits for its answer and when the server
// last gave a sign of life. Ticks are the caller's millisecond clock.
class CReloginHandshake {
public:
    // The connection is gone: an answer still on its way no longer signs the user in.
    void ConnectionLost() { m_reloginSent = false; }
    void SetManualOffline(bool on) { m_manualOffline = on; }
    bool ManualOffline() const { return m_manualOffline; }
    void NoteReconnectAttempt() { ++m_attempts; }
    int ReconnectAttempts() const { return m_attempts; }
    // A connect failed: true when the user is to hear that the network is down, which starts the count anew.
    bool ConnectFailed();
    void NoteReloginSent(bool sent) { m_reloginSent = sent; }
    // An acknowledgement or a refusal came: true when it answers the relogin in flight, which it ends.
    bool TakeAnswer();
    // The relogin was accepted at tick now: reconnecting is over.
    void SignedIn(std::uint32_t now);
    void NoteServerReply(std::uint32_t now) { m_lastServerReply = now; }
    std::uint32_t LastServerReply() const { return m_lastServerReply; }
    // Whether the server said nothing for longer than the limit by tick now; the clock may wrap.
    bool ServerSilent(std::uint32_t now) const { return now - m_lastServerReply > kServerSilenceLimit; }

private:
    bool m_manualOffline = false;
    int m_attempts = 0;
    bool m_reloginSent = false;
    std::uint32_t m_lastServerReply = 0;
};

// What an acknowledged relogin means against the login time this session began with.
enum class ReloginVerdict {
    // The server gave no login times: no session to resume.
    StayOffline,
    // The account signed in elsewhere meanwhile: the program starts again to take its current data.
    Restart,
    // The session resumes; the acknowledgement's current time is the new login time.
    Resume,
};
ReloginVerdict JudgeReloginAck(const LoginAckRecord& record, const char* sessionLoginTime);
