/*
 * Fills the fixed-size record of a received chat text, with both copies bounded so that null,
 * short or overlong input still gives a complete record.
 */
#include "ChatNotify.h"

#include "GbkText.h"

#include <cstring>
#include <string_view>

void FillChatTextNotice(ChatTextNotice& notice, const char* timenow, const char* content, std::uint32_t serial)
{
    // Done before the copy, so that a short time keeps '0' characters behind it.
    std::memset(notice.timenow, '0', sizeof notice.timenow);
    const char* time = timenow ? timenow : "";
    std::memcpy(notice.timenow, time, strnlen(time, sizeof notice.timenow));
    GbkSafeCopy(notice.content, sizeof notice.content, content ? content : "");
    notice.serial = serial;
}

void FillChatTextNoticeFromText(ChatTextNotice& notice, const char* text, std::uint32_t serial)
{
    const std::string_view whole(text ? text : "");
    const std::string time(whole.substr(0, ChatTextNotice::kTimeSize));
    // A text of 14 characters or fewer is all time and leaves the content empty.
    const std::string content(whole.substr(time.size()));
    FillChatTextNotice(notice, time.c_str(), content.c_str(), serial);
}
