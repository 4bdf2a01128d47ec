/*
 * Shows one notice with its time in a window of its own. CreateModeless has to succeed first, as
 * it makes the chat view and sets the format that later text uses. ShowRecord takes time and
 * content out of a stored message and hands them to ShowNotice, which also accepts ready texts;
 * from there the content goes piece by piece into the view, addresses as links. The window's entry
 * in the message window list is given up on closing or, at the latest, on destruction.
 */
#include "SystemNoticeDlg.h"

#include "CaptionSkin.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "MyButton.h"
#include "NoticeTime.h"
#include "SessionState.h"
#include "UserSettings.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include <string>

Q_LOGGING_CATEGORY(lcSystemNotice, "vorlan.notices.viewer")

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 330;
constexpr int kContentBuffer = 10240;

// The notice font is the standard one, 1.3 times as high.
QTextCharFormat NoticeFormat()
{
    // A size not set in points reads as 0 and is left alone. The fraction is dropped: 9 points
    // become 11.7 and then 11.
    QTextCharFormat format = CChatRichEd::StandardFormat();
    if (format.fontPointSize() > 0)
        format.setFontPointSize(static_cast<int>(format.fontPointSize() * 1.3));
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    return format;
}

} // namespace

// Only the frame of the view exists after this; its text control comes with CreateModeless. The
// window deletes itself on closing, so it has to be created with new.
CSystemNoticeDlg::CSystemNoticeDlg(QWidget* parent) : CSkinDialog(parent, kCaption | kSysMenu | kMinimizeBox)
{
    setObjectName(QStringLiteral("systemNoticeDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("系统通知"));
    LoadCaptionSkin(*this);
    SetDialogIcons(*this, kProgramIconBig, kProgramIconSmall);
    // The hidden text control holds the raw content; the view shows it.
    m_textControl = new QTextEdit(this);
    m_textControl->setObjectName(QStringLiteral("edit1195"));
    m_textControl->setReadOnly(true);
    m_textControl->hide();
    m_view = new ChatViewFrame(this);
    m_view->setObjectName(QStringLiteral("view%1").arg(kViewId));
    m_closeButton = new CThemedButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("button2"));
    connect(m_closeButton, &QPushButton::clicked, this, &CSystemNoticeDlg::reject);
    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("static1222"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("通知发送时间："), this));
    bottom->addWidget(m_timeLabel, 1);
    bottom->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(kWidth, kHeight);
}

// Covers a viewer deleted without a close, such as one that MakeNoticeViewer gives up after a
// failed CreateModeless.
CSystemNoticeDlg::~CSystemNoticeDlg()
{
    m_entry.Forget();
}

// False when the frame or its text control is not there; the caller then has to delete the window.
bool CSystemNoticeDlg::CreateModeless()
{
    // The starting size is 444 by 250; the layout sets the final one.
    if (!m_view->Create(this, QRect(0, 0, kWidth - 16, kHeight - 80)))
        return false;
    m_view->show();
    CChatRichEd* view = View();
    if (!view)
        return false;
    view->SetTextLimit(kTextLimit);
    view->ShowClearCommand(0);
    view->SetOwnerUid(g_dwLoginUid);
    view->setReadOnly(true);
    view->SetDisplayOnly(1);
    // AppendWithLinks reads this format back from the view, so it must be set before the first
    // notice is shown.
    view->SetDefaultFormat(NoticeFormat());
    return true;
}

CChatRichEd* CSystemNoticeDlg::View() const
{
    return m_view->GetRichEdit();
}

QString CSystemNoticeDlg::TimeText() const
{
    return m_timeLabel->text();
}

// Both fields are read before anything is displayed, so a message lacking one of them changes
// nothing in the window.
bool CSystemNoticeDlg::ShowRecord(const char* message)
{
    char timenow[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (!message || CommandMessageGetField(message, "timenow", timenow, sizeof timenow) != 1) {
        qCWarning(lcSystemNotice) << "notice without a send time; shown empty";
        return false;
    }
    std::string content(kContentBuffer, '\0');
    if (CommandMessageGetField(message, "content", content.data(), content.size()) != 1) {
        qCWarning(lcSystemNotice) << "notice without content; shown empty";
        return false;
    }
    // The string was made at full buffer size; this cuts it at the terminator, so the zero bytes
    // behind the text are gone.
    content.resize(std::char_traits<char>::length(content.c_str()));
    // The line break added to the time does not reach the label, since ShowNotice trims it.
    ShowNotice((NoticeTimeText(timenow) + "\n").c_str(), content.c_str());
    return true;
}

// Null texts count as empty. The label and the hidden control are filled even without a view; with
// one, the new notice replaces the earlier content.
void CSystemNoticeDlg::ShowNotice(const char* timeText, const char* content)
{
    m_timeLabel->setText(GbkToQString(timeText ? timeText : "").trimmed());
    m_textControl->setPlainText(GbkToQString(content ? content : ""));
    CChatRichEd* view = View();
    if (!view)
        return;
    view->ClearContent();
    AppendWithLinks(content ? content : "");
}

// Needs an existing view, which ShowNotice has checked. The search runs on the converted text
// because the second byte of a GBK character can look like an ASCII one.
void CSystemNoticeDlg::AppendWithLinks(std::string_view content)
{
    static const QRegularExpression kAddress(QStringLiteral(R"((?:https?://|ftp://|www\.)[^\s<>"']+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    CChatRichEd* view = View();
    const QTextCharFormat& format = view->DefaultFormat();
    const QString text = GbkToQString(content);
    // Marks the end of what has been appended. In a text of 20 characters with a 10-character
    // address at 4, characters 0 to 3 go out as text, 4 to 13 as a link and 14 to 19 as text. An
    // address at the very start or end leaves no empty piece.
    qsizetype done = 0;
    for (auto it = kAddress.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > done)
            view->AppendTextWithEmoticons(QStringToGbk(text.mid(done, match.capturedStart() - done)), format);
        const std::string address = QStringToGbk(match.captured());
        view->AppendLink(address, address, format, false);
        done = match.capturedEnd();
    }
    if (done < text.size())
        view->AppendTextWithEmoticons(QStringToGbk(text.mid(done)), format);
}

// Leads the close button and Escape through closeEvent, so the list entry is given up before the
// window is deleted.
void CSystemNoticeDlg::reject()
{
    close();
}

// QDialog's handler would call reject() and so come back to close(); the event is therefore
// accepted directly.
void CSystemNoticeDlg::closeEvent(QCloseEvent* event)
{
    m_entry.Forget();
    event->accept();
}

void CSystemNoticeDlg::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints, as a widget can have
        // only one active painter at a time.
        QPainter p(this);
        p.fillRect(rect(), InterfaceColors::Color(InterfaceColors::kBackground));
    }
    CSkinDialog::paintEvent(event);
}

void CSystemNoticeDlg::SetSource(ISideWindows* list, QObject* holder)
{
    m_entry.SetList(list, holder);
}
