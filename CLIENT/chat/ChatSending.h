#pragma once

#include "ChatSendQueue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// The texts a chat window sent to its peer until the server answers for them: a confirmed text is stored with
// the peer's records, one without an answer in time is marked for the user and still stored when the answer
// comes late or, marked, when the window closes. It also numbers the texts' tids and keeps the markup and the
// time of the last text the user sent.
class CChatSending final {
public:
    // notice: a notice line in the window's history (GBK).
    explicit CChatSending(std::function<void(const std::string&)> notice) : m_notice(std::move(notice)) {}

    // The number of the next text's tid.
    std::int32_t NextSeq() { return ++m_seq; }
    // A text (chat markup) the user sends now.
    void NoteSent(const std::string& markup);
    const std::string& LastSent() const { return m_lastSent; }
    // " yyyy-MM-dd HH:mm:ss" and a line feed: when the last text was sent.
    const QString& SendTime() const { return m_sendTime; }

    // A text that went to the server (its wire form) waits for the answer.
    void Queue(const char* wire);
    // The server confirmed the text with tid: it is stored with the records of peer.
    void OnAck(const char* tid, std::uint32_t peer);
    // The text with tid did not go out.
    void Drop(const char* tid);
    // The texts that waited too long are told to the user.
    void MarkOverdue();
    // The window closes: every text without an answer is stored with the records of peer, marked.
    void StoreUnconfirmed(std::uint32_t peer);

    int Waiting() const { return m_queue.Waiting(); }
    int Unconfirmed() const { return m_queue.Unconfirmed(); }

private:
    std::function<void(const std::string&)> m_notice;
    CChatSendQueue m_queue;
    std::int32_t m_seq = 0;
    std::string m_lastSent;
    QString m_sendTime;
};
