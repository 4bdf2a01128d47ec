/*
 * Remembers with text cursors where the stored texts stand in the history, so that a text arriving
 * as new can take its earlier copy out even after the document has changed around it.
 */
#include "ChatEarlierTexts.h"

#include <QTextDocument>

#include <algorithm>

void CChatEarlierTexts::KeepReceived(QTextDocument& document, int start, const std::string& timenow,
                                     const std::string& plain)
{
    m_received.push_back({timenow + plain, RangeFrom(document, start)});
}

void CChatEarlierTexts::KeepBlock(QTextDocument& document, int start)
{
    m_block = RangeFrom(document, start);
}

void CChatEarlierTexts::DropCopy(const std::string& timenow, const std::string& plain)
{
    const std::string key = timenow + plain;
    const auto found =
        std::find_if(m_received.begin(), m_received.end(), [&key](const Received& text) { return text.key == key; });
    if (found == m_received.end())
        return;
    found->range.removeSelectedText();
    // One entry goes per call, so of two equal texts the second stays for the next call.
    m_received.erase(found);
    if (m_block.hasSelection() && m_received.empty()) {
        // Nothing earlier is left when all of it were waiting texts: the closing line goes too.
        const QString rest = m_block.selectedText();
        // selectedText marks paragraph ends with this character; at most one of them means that no
        // more than the closing line is left.
        if (rest.count(QChar::ParagraphSeparator) <= 1)
            m_block.removeSelectedText();
    }
}

QTextCursor CChatEarlierTexts::RangeFrom(QTextDocument& document, int start)
{
    QTextCursor range(&document);
    range.setPosition(start);
    // The character count includes the document's final paragraph mark, so the last position a
    // cursor can take is one less.
    range.setPosition(document.characterCount() - 1, QTextCursor::KeepAnchor);
    // Text appended after the range stays out of it.
    range.setKeepPositionOnInsert(true);
    return range;
}
