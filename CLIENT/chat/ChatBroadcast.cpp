/*
 * Sends one text to its recipients one by one. Start resets the counters, sends to the first
 * recipient directly and starts the timer only if more remain; each tick then calls SendNext until
 * End stops the timer and tells the host. With three recipients the texts go out at about 0, 300
 * and 600 ms, and the broadcast ends together with the third.
 */
#include "ChatBroadcast.h"

#include "ChatBroadcastHost.h"
#include "GbkText.h"
#include "TimerSource.h"
#include "UserRecord.h"

#include <QTimerEvent>

CChatBroadcast::CChatBroadcast(IChatBroadcastHost& host) : m_host(host)
{
}

CChatBroadcast::~CChatBroadcast()
{
    StopTimer();
}

void CChatBroadcast::SetRecipients(const std::vector<UserRecord*>& recipients)
{
    m_toGroup = false;
    m_recipients.clear();
    for (const UserRecord* user : recipients) {
        if (!user)
            break;
        AddRecipient(*user);
    }
}

void CChatBroadcast::SetGroup(std::uint32_t groupUid)
{
    m_toGroup = true;
    m_groupUid = groupUid;
}

void CChatBroadcast::Start(const std::string& markup)
{
    if (IsRunning())
        return;
    m_next = 0;
    m_tried = 0;
    m_failed = 0;
    m_groupWait = false;
    if (m_toGroup) {
        m_recipients.clear();
        for (const UserRecord* user : m_host.BroadcastGroupContacts(m_groupUid))
            AddRecipient(*user);
    }
    // Nobody to send to ends the broadcast before it starts, so the next text is sent as usual.
    if (m_recipients.empty()) {
        m_host.TellBroadcastNotice(Utf8ToGbk("没有可以接收消息的联系人。\r\n"));
        return;
    }
    m_text = markup;
    m_running = true;
    // Set before SendNext, because a group with one contact reaches End inside that call, and End
    // may clear the flag again.
    m_groupWait = m_toGroup;
    SendNext();
    // A sole recipient has ended the broadcast already, so neither the timer nor BroadcastRunning
    // may follow.
    if (!IsRunning())
        return;
    m_timerKey = CurrentTimerSource().StartTimer(*this, kStep);
    m_host.BroadcastRunning();
}

bool CChatBroadcast::EndGroupWait()
{
    const bool waited = m_groupWait;
    m_groupWait = false;
    return waited;
}

void CChatBroadcast::timerEvent(QTimerEvent* event)
{
    if (m_timerKey == 0 || event->timerId() != m_timerKey)
        return;
    SendNext();
}

void CChatBroadcast::AddRecipient(const UserRecord& user)
{
    m_recipients.push_back({user.uid, GetUserDisplayName(&user)});
}

void CChatBroadcast::SendNext()
{
    if (m_next >= m_recipients.size()) {
        End();
        return;
    }
    // The reference points into m_recipients, so the list must stay as it is until the notice
    // below has used the name.
    const Recipient& to = m_recipients[m_next++];
    ++m_tried;
    if (!m_host.SendBroadcastText(to.uid, m_text, m_toGroup)) {
        ++m_failed;
        m_host.TellBroadcastNotice(Utf8ToGbk("消息没有发送给 ") + to.name + Utf8ToGbk("。\r\n"));
    }
    if (m_next >= m_recipients.size())
        End();
}

void CChatBroadcast::End()
{
    StopTimer();
    m_running = false;
    m_text.clear();
    // A group's texts all failing leaves no answer to wait for.
    if (m_toGroup && m_failed == m_tried)
        m_groupWait = false;
    m_host.BroadcastEnded(!m_toGroup);
}

void CChatBroadcast::StopTimer()
{
    if (m_timerKey == 0)
        return;
    CurrentTimerSource().StopTimer(*this, m_timerKey);
    m_timerKey = 0;
}
