/*
 * Splits a GBK text into plain runs and addresses and appends them to the view in their original
 * order; matching runs on the Unicode form, and each piece goes back to GBK for the view.
 */
#include "MeetTextLinks.h"

#include "ChatRichEd.h"
#include "GbkText.h"

#include <QRegularExpression>

void AppendTextWithAddresses(CChatRichEd& view, std::string_view text, const QTextCharFormat& format)
{
    static const QRegularExpression address(QStringLiteral(R"((?:https?://|www\.|mailto:)[^\s<>"']+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString whole = GbkToQString(std::string(text));
    qsizetype done = 0;
    auto it = address.globalMatch(whole);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > done)
            view.AppendTextWithEmoticons(QStringToGbk(whole.mid(done, match.capturedStart() - done)), format);
        const std::string target = QStringToGbk(match.captured());
        view.AppendLink(target, target, view.LinkFormat(), false);
        done = match.capturedEnd();
    }
    if (done < whole.size())
        view.AppendTextWithEmoticons(QStringToGbk(whole.mid(done)), format);
}
