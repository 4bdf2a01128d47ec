#include "ChatSending.h"

#include "ChatDlgIds.h"
#include "ChatMarkup.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "TimerSource.h"
#include "UserSettings.h"

#include <QDateTime>

#include <vector>

namespace {

// The field that marks a stored text the server never confirmed.
constexpr char kUnconfirmedKey[] = "confirm";

// The text of a chat message's markup, for the notices that name it.
std::string PlainTextOfSent(const std::string& wire)
{
    std::vector<char> markup(CMD_MSG_VALUE_BUFFER_SIZE);
    if (!CommandMessageGetField(wire.c_str(), "content", markup.data(), markup.size()))
        return {};
    ChatFontHolder style;
    std::vector<char> plain(markup.size());
    ParseChatMarkup(style.slot(), plain.data(), plain.size(), markup.data());
    return plain.data();
}

} // namespace

void CChatSending::NoteSent(const std::string& markup)
{
    m_sendTime = QDateTime::currentDateTime().toString(QStringLiteral(" yyyy-MM-dd HH:mm:ss\n"));
    m_lastSent = markup;
}

void CChatSending::Queue(const char* wire)
{
    if (!m_queue.Append(wire, GetTickCount()))
        return;
    if (m_queue.Waiting() > CChatDlgIds::kQueueWarn)
        m_notice(Utf8ToGbk("\r\n对不起，您说话太快了，不如泡杯茶休息会儿吧？\r\n"));
}

void CChatSending::OnAck(const char* tid, std::uint32_t peer)
{
    const auto taken = m_queue.Take(tid);
    if (!taken)
        return;
    SaveMessageRecord(g_dwLoginUid, peer, taken->wire.c_str());
    if (taken->wasUnconfirmed)
        m_notice(Utf8ToGbk("此前未确认的消息已得到服务器确认：") + PlainTextOfSent(taken->wire) + "\r\n");
}

void CChatSending::Drop(const char* tid)
{
    m_queue.Take(tid);
}

void CChatSending::MarkOverdue()
{
    // A text without an answer stays held and is marked for the user, so nothing is lost when the
    // answer is only late.
    for (const std::string& wire : m_queue.MarkOverdue(GetTickCount()))
        m_notice(Utf8ToGbk("以下消息没有得到服务器确认，对方可能没有收到：\r\n") + PlainTextOfSent(wire) + "\r\n");
}

void CChatSending::StoreUnconfirmed(std::uint32_t peer)
{
    m_queue.MarkOverdue(GetTickCount() + CChatSendQueue::kAnswerWait);
    for (const std::string& text : m_queue.UnconfirmedTexts()) {
        std::vector<char> wire(CMD_MSG_BUFFER_SIZE);
        GbkSafeCopy(wire.data(), wire.size(), text);
        CommandMessageAddField(wire.data(), wire.size(), kUnconfirmedKey, "no");
        SaveMessageRecord(g_dwLoginUid, peer, wire.data());
        char tid[CMD_MSG_VALUE_BUFFER_SIZE] = {};
        CommandMessageGetField(text.c_str(), "tid", tid, sizeof tid);
        m_queue.Take(tid);
    }
}
