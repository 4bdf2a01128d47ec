/*
 * Shows the room's bulletin in a read-only rich text view, below a red title line with a picture.
 * The constructor builds the view and both text formats once; each SetBulletin call then clears
 * the document and fills it again from the top. A WM_CHAT_LINK message that reaches the page is
 * only logged.
 */
#include "BulletinPage.h"

#include "AppFolder.h"
#include "ChatLink.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "GbkText.h"
#include "MeetTextLinks.h"

#include <QLoggingCategory>
#include <QTextCursor>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

// Font sizes come in twips, twentieths of a point: 210 gives 10.5 points for the title and 180
// gives 9 points for the text.
QTextCharFormat SongFormat(int twips, const QColor& colour, bool bold)
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("宋体")});
    format.setFontPointSize(twips / 20.0);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setForeground(colour);
    return format;
}

} // namespace

CBulletinPage::CBulletinPage(QWidget* parent)
    : QWidget(parent), m_titleFormat(SongFormat(210, Qt::red, true)), m_textFormat(SongFormat(180, Qt::black, false))
{
    setObjectName(QStringLiteral("bulletinPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChatViewFrame(this);
    m_view->Create(this, QRect(0, 0, 200, 160));
    m_view->setObjectName(QStringLiteral("bulletinView"));
    m_view->GetRichEdit()->SetDisplayOnly(1);
    m_view->SetBackgroundPicture(Utf8ToGbk(GetAppPath("MeetBack/BulletinBack.bmp")));
    m_view->show();
    layout->addWidget(m_view);
}

CChatRichEd* CBulletinPage::View() const
{
    return m_view->GetRichEdit();
}

void CBulletinPage::SetBulletin(std::string_view text)
{
    CChatRichEd* view = View();
    view->ClearContent();
    view->AppendText("        ", m_titleFormat);
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    view->InsertPictureFile(Utf8ToGbk(GetAppPath("MeetBack/BulletinPic.bmp")));
    view->AppendText(Utf8ToGbk(" 公告栏\r\n"), m_titleFormat);
    AppendTextWithAddresses(*view, text, m_textFormat);
    // A new cursor stands at position 0, so setting it brings a long bulletin back to its title
    // after the appends.
    QTextCursor start(view->document());
    view->setTextCursor(start);
}

// For WM_CHAT_LINK, lParam must point to a NUL-terminated string that lives until the call
// returns.
LRESULT CBulletinPage::OnWindowMessage(UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_CHAT_LINK)
        qCInfo(lcMeeting) << "the bulletin's action link" << reinterpret_cast<const char*>(lParam) << "does nothing";
    return 0;
}
