#pragma once

// Two signed-in users who act in their chat windows the way a user does: clicking a link in the history,
// dropping a file on the window.

#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "TwoClientTransfers.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

namespace shelltest {

class ChatWindowTwoClientsTest : public TwoClientTransfersTest {
protected:
    QString Path(const char* name) const { return QDir(m_home.path()).filePath(QString::fromUtf8(name)); }

    static QString History(CChatDlg* chat) { return chat ? chat->HistoryEdit()->toPlainText() : QString(); }

    static int Count(CChatDlg* chat, const QString& text) { return static_cast<int>(History(chat).count(text)); }

    // Clicks the last place the text stands in the chat window's history, as the user does.
    static void Click(CChatDlg* chat, const QString& text)
    {
        CChatRichEd* history = chat->HistoryEdit();
        const QTextCursor found = history->document()->find(text, history->document()->characterCount(),
                                                            QTextDocument::FindBackward);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor cursor(history->document());
        cursor.setPosition(found.selectionStart());
        const QRect left = history->cursorRect(cursor);
        cursor.setPosition(found.selectionStart() + 1);
        const QRect right = history->cursorRect(cursor);
        const QPoint at((left.x() + right.x()) / 2, left.center().y());
        QTest::mouseMove(history->viewport(), at);
        QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, at);
    }

    // The direct link to the other user over the port the note names, up; one side opens it.
    void LinkUp(std::uint32_t peer, const QString& folder, const char* note, bool open)
    {
        const int port = WaitNote(folder, note).toInt();
        ASSERT_GT(port, 0);
        ASSERT_NO_FATAL_FAILURE(DirectPathTo(peer, port));
        if (open)
            Services()->RequestPeerLink(peer);
        ASSERT_TRUE(Pump([&] { return Services()->ConnectedLinkOf(peer) != 0; }));
    }

    // Drops a file on the middle of the chat window's history.
    static void Drop(CChatDlg* chat, const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = chat->HistoryRect().translated(chat->contentsRect().topLeft()).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(chat, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(chat, &drop);
    }
};

} // namespace shelltest
