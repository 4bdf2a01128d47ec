#pragma once

#include "WinTypes.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IChatBroadcastHost;
struct UserRecord;

// One text sent to many from a chat window in broadcast mode: to the users of a list, or to every contact
// of a contact group. The first recipient gets it at once, the others one a step apart on the current
// timer source. A group's texts are answered by the server; the first answer ends the wait for it.
class CChatBroadcast final : public QObject {
public:
    static constexpr UINT kStep = 300;

    explicit CChatBroadcast(IChatBroadcastHost& host);
    ~CChatBroadcast() override;
    CChatBroadcast(const CChatBroadcast&) = delete;
    CChatBroadcast& operator=(const CChatBroadcast&) = delete;

    // The users a list broadcast goes to; the list ends at its first entry without a record.
    void SetRecipients(const std::vector<UserRecord*>& recipients);
    // Broadcasts go to the contacts of the group, looked up anew at each start.
    void SetGroup(std::uint32_t groupUid);
    bool ToGroup() const { return m_toGroup; }

    // Sends markup to every recipient; nothing while a broadcast runs. Without recipients the user is told
    // and nothing runs.
    void Start(const std::string& markup);
    bool IsRunning() const { return m_running; }
    // A group's answer came (or a send failed): true only for the first one after the group's texts went out.
    bool EndGroupWait();

    // The texts of the last broadcast tried and those that did not go out.
    int Tried() const { return m_tried; }
    int Failed() const { return m_failed; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Recipient {
        std::uint32_t uid;
        std::string name; // GBK
    };

    void AddRecipient(const UserRecord& user);
    void SendNext();
    void End();
    void StopTimer();

    IChatBroadcastHost& m_host;
    bool m_toGroup = false;
    std::uint32_t m_groupUid = 0;
    std::vector<Recipient> m_recipients;
    std::size_t m_next = 0;
    std::string m_text;
    bool m_running = false;
    int m_tried = 0;
    int m_failed = 0;
    bool m_groupWait = false;
    int m_timerKey = 0;
};
