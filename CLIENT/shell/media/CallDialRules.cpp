/*
 * Turns the text of the dial pad into a decision and touches no window and no connection itself:
 * the nick lookup and the list of known users come in through the context. A nick name is tried
 * first, then the text is read as a number, and the first check that fails ends in a refusal with
 * its status text. A lookup function that was not set is passed over as if it had found nothing.
 */
#include "CallDialRules.h"

#include <QRegularExpression>

namespace {

constexpr int kShortestNumber = 5;
constexpr int kLongestNumber = 9;
constexpr DWORD kLowestUid = 10000;
constexpr DWORD kHighestUid = 429496729;

QString SelfText()
{
    return QStringLiteral("不能呼叫自己。");
}

QString CallingText(const QString& what)
{
    return QStringLiteral("正在呼叫 %1,请稍候 ").arg(what);
}

DialDecision Refuse(QString status)
{
    DialDecision decision;
    decision.status = std::move(status);
    return decision;
}

bool AllDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString DialEmptyNumberText()
{
    return QStringLiteral("呼叫失败,您呼叫的号码为空号。");
}

QString DialUserOfflineText()
{
    return QStringLiteral("呼叫失败,您呼叫的用户不在线。");
}

DialDecision DecideDial(const QString& text, const DialContext& context)
{
    if (context.findNick && !text.isEmpty()) {
        if (const auto uid = context.findNick(text)) {
            if (*uid == context.ownUid)
                return Refuse(SelfText());
            return {DialVerdict::OpenCall, *uid, {}, CallingText(QString::number(*uid))};
        }
    }
    // "12345#6" dials 12345. A text that begins with '*' or '#' leaves no digits, and AllDigits
    // refuses the empty string.
    const int end = text.indexOf(QRegularExpression(QStringLiteral("[*#]")));
    const QString digits = end < 0 ? text : text.left(end);
    if (!AllDigits(digits))
        return Refuse(DialEmptyNumberText());
    const bool plainLength = digits.size() >= kShortestNumber && digits.size() <= kLongestNumber;
    if (!plainLength) {
        // 1234 is refused, its head being below 10000. 4294967290 has the head 429496729, passes,
        // and is called with all its ten digits.
        const qulonglong head = digits.left(kLongestNumber).toULongLong();
        if (head < kLowestUid || head > kHighestUid)
            return Refuse(DialEmptyNumberText());
    }
    bool fits = false;
    const qulonglong value = digits.toULongLong(&fits);
    // Past 32 bits it names no user; a wrapped value would call someone else.
    if (!fits || value > 0xFFFFFFFFull)
        return Refuse(DialEmptyNumberText());
    const auto uid = static_cast<DWORD>(value);
    if (plainLength && uid == context.ownUid)
        return Refuse(SelfText());
    const bool listed = context.isListed && context.isListed(uid);
    return {listed ? DialVerdict::OpenCall : DialVerdict::QueryServer, uid, digits, CallingText(digits)};
}
