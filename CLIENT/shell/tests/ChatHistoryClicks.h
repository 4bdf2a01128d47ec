#pragma once

// Clicks on a chat window's history the way a user clicks a link in it.

#include "ChatDlg.h"
#include "ChatRichEd.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace shelltest {

// A click in the middle of the first character of text in the chat history.
inline void ClickHistoryText(CChatDlg& chat, const QString& text)
{
    CChatRichEd* history = chat.HistoryEdit();
    const QTextCursor found = history->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor left(history->document());
    left.setPosition(found.selectionStart());
    QTextCursor right(history->document());
    right.setPosition(found.selectionStart() + 1);
    const QPoint at((history->cursorRect(left).x() + history->cursorRect(right).x()) / 2,
                    history->cursorRect(left).center().y());
    QTest::mouseMove(history->viewport(), at);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, at);
}

} // namespace shelltest
