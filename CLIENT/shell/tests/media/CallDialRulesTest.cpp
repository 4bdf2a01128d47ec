/*
 * Checks what DecideDial makes of text typed on the dial pad: call at once, ask the server, or
 * refuse. One table pairs each input with its verdict, uid and status line, and a made-up context
 * supplies the lookups, so no user list or connection is needed.
 */
#include "CallDialRules.h"

#include <gtest/gtest.h>

namespace {

DialContext Context()
{
    DialContext context;
    context.ownUid = 54321;
    // The nick "me" leads to ownUid, so refusing a call to oneself is checked by nick as well as
    // by number.
    context.findNick = [](const QString& nick) -> std::optional<DWORD> {
        if (nick == QStringLiteral("阿兰"))
            return 20001;
        if (nick == QStringLiteral("me"))
            return 54321;
        return std::nullopt;
    };
    context.isListed = [](DWORD uid) { return uid == 30003; };
    return context;
}

} // namespace

TEST(CallDialRules, NumbersAndNickNamesAreDecidedAsTheDialPadShowsThem)
{
    const QString empty = DialEmptyNumberText();
    const QString self = QStringLiteral("不能呼叫自己。");
    struct Case {
        const char* text;
        DialVerdict verdict;
        DWORD uid;
        QString status;
    };
    // 01234 dials uid 1234 but keeps its zero in the status, while 1234 typed alone is too short.
    // 4294967297 is 2^32 + 1 and would wrap to uid 1 in a DWORD, so it is refused. Text from # on
    // is dropped: 12345#678 dials 12345.
    const Case cases[] = {
        {"阿兰", DialVerdict::OpenCall, 20001, QStringLiteral("正在呼叫 20001,请稍候 ")},
        {"me", DialVerdict::Refused, 0, self},
        {"54321", DialVerdict::Refused, 0, self},
        {"30003", DialVerdict::OpenCall, 30003, QStringLiteral("正在呼叫 30003,请稍候 ")},
        {"12345", DialVerdict::QueryServer, 12345, QStringLiteral("正在呼叫 12345,请稍候 ")},
        {"01234", DialVerdict::QueryServer, 1234, QStringLiteral("正在呼叫 01234,请稍候 ")},
        {"1234", DialVerdict::Refused, 0, empty},
        {"1234567890", DialVerdict::QueryServer, 1234567890, QStringLiteral("正在呼叫 1234567890,请稍候 ")},
        {"4294967290", DialVerdict::QueryServer, 4294967290, QStringLiteral("正在呼叫 4294967290,请稍候 ")},
        {"4294967297", DialVerdict::Refused, 0, empty},
        {"4294967300", DialVerdict::Refused, 0, empty},
        {"0000012345", DialVerdict::Refused, 0, empty},
        {"12345#678", DialVerdict::QueryServer, 12345, QStringLiteral("正在呼叫 12345,请稍候 ")},
        {"123*45678", DialVerdict::Refused, 0, empty},
        {"12a45", DialVerdict::Refused, 0, empty},
        {"", DialVerdict::Refused, 0, empty},
        {"#", DialVerdict::Refused, 0, empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DialDecision decision = DecideDial(QString::fromUtf8(c.text), Context());
        EXPECT_EQ(decision.verdict, c.verdict);
        // After a refusal the uid is not compared, so the 0 in those rows is only a filler.
        if (c.verdict != DialVerdict::Refused)
            EXPECT_EQ(decision.uid, c.uid);
        EXPECT_EQ(decision.status, c.status);
    }
}
