/*
 * Drives the panel shown while a login runs, switching it between a waiting picture, a text with a
 * back button, and the new-version prompt. The Show methods set which child widgets are visible
 * and whether paintEvent draws the waiting picture. The prompt is a child of the panel: its answer
 * restarts the timeout, asks the login dialog for the protocol and calls ResumeWaiting on the
 * panel. The back button goes to BackToPanel instead. Event filters on the child widgets keep
 * Enter and Escape from acting on the panel.
 */
#include "LoginStatusDlg.h"

#include "InterfaceColors.h"
#include "LoginDlg.h"
#include "MyButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLoginStatus, "vorlan.login.status")

namespace {

// The status panel's interface background, which the whole program uses from the panel's creation on.
constexpr COLORREF kStatusBackground = RGB(224, 232, 245);

// Read from the shared colour table at each call, so painting follows a later change there. The
// labels copy it into their palettes once, in the panel's constructor.
QColor PanelColour()
{
    return InterfaceColors::Color(InterfaceColors::kLoginBackground);
}

constexpr int kTextWidth = 240;
constexpr int kTextHeight = 40;
constexpr int kProgressHeight = 20;

// A centred text wraps inside its control's width, and the control is at least as high as the wrapped
// text, so no line is cut off at either side.
void FitCentredText(QLabel* label, int height)
{
    label->resize(kTextWidth, std::max(height, label->heightForWidth(kTextWidth)));
}

// Keeps a control's size and centres it in the given width at the given top.
void PlaceCentred(QWidget* control, int width, int top)
{
    // Both halves round down: a control 75 wide in a width of 260 starts at 130 - 37 = 93.
    control->move(width / 2 - control->width() / 2, top);
}

bool IsEnterOrEscape(const QEvent* event)
{
    // The type test has to come first, because the cast to QKeyEvent is valid for key events
    // alone.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

CNewVersionPromptDlg::CNewVersionPromptDlg(CLoginDlg* loginDlg, QWidget* parent) : QWidget(parent), m_pLoginDlg(loginDlg)
{
    resize(260, 110);
    auto* text = new QLabel(QStringLiteral("  检查到新的软件版本，点‘确定’查询详细信息，点‘取消’忽略新版本。"), this);
    text->setWordWrap(true);
    text->setGeometry(10, 10, 240, 50);
    m_okButton = new CThemedButton(QStringLiteral("确定"), this);
    m_okButton->setGeometry(40, 70, 75, 25);
    m_cancelButton = new CThemedButton(QStringLiteral("取消"), this);
    m_cancelButton->setGeometry(145, 70, 75, 25);
    connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Key presses go to whichever child has the focus, so each child gets the filter. A child
    // added after this loop would not have it.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    hide();
}

void CNewVersionPromptDlg::EnableButtons(bool enable)
{
    m_okButton->setEnabled(enable);
    m_cancelButton->setEnabled(enable);
}

void CNewVersionPromptDlg::OnOK()
{
    // The page tells about the new version; the running one still signs in, so the panel never stays stuck.
    m_pLoginDlg->m_bCheckUpdateFirst = 0;
    g_pfnOpenWebAddress(QString::fromLatin1(m_answer.url));
    OnCancel();
}

// Also the second half of OnOK, so both answers continue the login in the same way: timeout first,
// then the protocol request, then the waiting picture.
void CNewVersionPromptDlg::OnCancel()
{
    hide();
    m_pLoginDlg->StartTimeout();
    m_pLoginDlg->RequestProtocol();
    if (auto* status = qobject_cast<CLoginStatusDlg*>(parentWidget()))
        status->ResumeWaiting();
    // The buttons stay disabled until ShowNewVersion enables them for the next answer, so one
    // prompt cannot continue the login twice through them.
    EnableButtons(false);
}

void CNewVersionPromptDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), PanelColour());
}

// Escape is swallowed, so the prompt has to be answered with a button or Enter. Enter confirms
// when the confirm button is enabled and is swallowed without effect otherwise. Other events pass
// on to the watched widget.
bool CNewVersionPromptDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape)
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_okButton->isEnabled())
                OnOK();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Applies the filter's key rules when the prompt itself, not one of its children, has the focus.
void CNewVersionPromptDlg::keyPressEvent(QKeyEvent* event)
{
    if (!eventFilter(this, event))
        QWidget::keyPressEvent(event);
}

CLoginStatusDlg::CLoginStatusDlg(CLoginDlg* loginDlg, QWidget* parent) : QWidget(parent), m_pLoginDlg(loginDlg)
{
    // Set before anything below reads PanelColour, or the labels would keep the previous colour in
    // their palettes.
    InterfaceColors::Set(InterfaceColors::kLoginBackground, kStatusBackground);
    // A picture that fails to load is logged and does not stop the panel: paintEvent asks for it
    // again and otherwise leaves the plain background.
    if (!m_bmpExBg.LoadFromFile(QString::fromLatin1(kLoginStatusPicture), true))
        qCInfo(lcLoginStatus) << "m_bmpExBg.LoadCur(SKins\\LoginStatusBG.bmp";
    // Qt no longer clears the background before a paint, so paintEvent must cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_okButton = new CThemedButton(QStringLiteral("确定"), this);
    m_okButton->resize(75, 25);
    m_okButton->hide();
    m_backButton = new CThemedButton(QStringLiteral("返回"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->resize(75, 25);
    m_cancelButton = new CThemedButton(QStringLiteral("取消登录"), this);
    m_cancelButton->resize(75, 25);
    m_cancelButton->hide();
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("statusText"));
    m_progress = new QLabel(QStringLiteral("正在登录服务器，请稍候 ..."), this);
    m_progress->hide();
    for (QLabel* label : {m_text, m_progress}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, PanelColour());
        label->setPalette(palette);
        label->setAutoFillBackground(true);
    }
    FitCentredText(m_text, kTextHeight);
    FitCentredText(m_progress, kProgressHeight);
    connect(m_backButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    m_pPrompt = new CNewVersionPromptDlg(loginDlg, this);
    // findChildren also finds the prompt's own buttons and text. Qt runs the filter installed last
    // first, so the panel's filter sees their keys before the prompt's does and has to let them
    // through.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Raised once every child exists, because Layout uses their pointers without a null check.
    m_bLayoutReady = true;
    hide();
}

// Reasons 24 and 32907 share the wrong-password text. Any value without a case gets the general
// failure text; ShowLoginFailed relies on this by passing -1, so -1 must not get a case of its
// own.
QString CLoginStatusDlg::RefusalText(int reason)
{
    switch (reason) {
    case 11:
        return QStringLiteral("  这个版本目前不支持 !    ");
    case 12:
        return QStringLiteral("  这个版本与新版本不兼容 !     ");
    case 2:
        return QStringLiteral("    数据包不符合协议。   ");
    case 22:
        return QStringLiteral("    用户已经登录到服务器 !     ");
    case 23:
        return QStringLiteral("    用户不存在!    ");
    case 24:
    case 32907:
        return QStringLiteral("     用户密码错误 !      ");
    default:
        return QStringLiteral("    登录失败，请确认沃澜号和密码是否输入正确！   ");
    }
}

QString CLoginStatusDlg::ConnectionLostText(bool reconnecting)
{
    return reconnecting ? QStringLiteral("与服务器的连接已断开，正在重新连接 ...")
                        : QStringLiteral("与服务器的连接已断开，登录没有完成。请稍后再试。");
}

QString CLoginStatusDlg::TimedOutText()
{
    return QStringLiteral("连接服务器超时，请检查网络。");
}

// Clears whatever an earlier attempt left on the panel. Taking the focus sends later key presses
// to the panel's keyPressEvent, which drops Enter and Escape.
void CLoginStatusDlg::ShowWaiting()
{
    m_pPrompt->hide();
    SetWaitPicture(1);
    m_okButton->hide();
    m_backButton->hide();
    m_text->hide();
    m_progress->hide();
    setFocus();
}

// The common path of the refusal, failure, lost-connection and timeout displays. The text is set
// before it is measured, and measured before Layout, because the back button's position depends on
// the text's height.
void CLoginStatusDlg::ShowText(const QString& text)
{
    SetWaitPicture(0);
    m_text->setText(text);
    FitCentredText(m_text, kTextHeight);
    Layout();
    m_pPrompt->hide();
    m_okButton->hide();
    m_backButton->show();
    m_text->show();
    m_progress->hide();
    setFocus();
}

void CLoginStatusDlg::ShowRefusal(int reason)
{
    ShowText(RefusalText(reason));
}

void CLoginStatusDlg::ShowLoginFailed()
{
    ShowText(RefusalText(-1));
}

void CLoginStatusDlg::ShowConnectionLost(bool reconnecting)
{
    ShowText(ConnectionLostText(reconnecting));
}

void CLoginStatusDlg::ShowTimedOut()
{
    ShowText(TimedOutText());
}

void CLoginStatusDlg::ShowNewVersion(const UpdateNoticeRecord& answer)
{
    // Stored before the prompt can be answered, since its OnOK opens the address held in this
    // record.
    m_pPrompt->SetAnswer(answer);
    m_pPrompt->show();
    m_pPrompt->raise();
    m_okButton->hide();
    m_backButton->hide();
    m_cancelButton->hide();
    m_text->hide();
    m_progress->hide();
    m_pPrompt->EnableButtons(true);
    SetWaitPicture(0);
}

// Called by the prompt after it has hidden itself, so unlike ShowWaiting this leaves the prompt
// alone.
void CLoginStatusDlg::ResumeWaiting()
{
    m_okButton->hide();
    m_backButton->hide();
    m_text->hide();
    SetWaitPicture(1);
}

void CLoginStatusDlg::SetWaitPicture(int show)
{
    m_bShowWaitPicture = show;
    // The repainted band encloses the waiting picture: at a height of 400 it covers rows 150 to
    // 270, and paintEvent draws the picture in rows 160 to 220.
    update(QRect(0, height() / 2 - 50, width(), 120));
}

void CLoginStatusDlg::OnCancel()
{
    m_pPrompt->hide();
    m_pLoginDlg->BackToPanel();
}

void CLoginStatusDlg::Layout()
{
    if (!m_bLayoutReady)
        return;
    const int w = width();
    m_pPrompt->move(w / 2 - m_pPrompt->width() / 2, height() / 2 - m_pPrompt->height() / 2);
    PlaceCentred(m_text, w, 200);
    // The button keeps 10 rows below the text, which starts at 200: a text 40 high puts it at 250,
    // a wrapped one 60 high at 270.
    PlaceCentred(m_backButton, w, m_text->height() + 210);
    PlaceCentred(m_progress, w, 200);
    PlaceCentred(m_cancelButton, w, m_progress->height() + 210);
}

void CLoginStatusDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// The picture is a large one and the panel shows only during a login; whoever draws it next loads it again.
void CLoginStatusDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_bmpExBg.DeleteObject();
}

void CLoginStatusDlg::paintEvent(QPaintEvent*)
{
    // Straight onto the backing store, which Qt buffers already: a window-sized picture made at every paint
    // would stay resident in the heap after the login.
    QPainter p(this);
    // Shows wherever the picture does not cover, and is the whole background when the picture
    // cannot be loaded.
    p.fillRect(rect(), PanelColour());
    if (m_bmpExBg.EnsureLoaded()) {
        const int pw = m_bmpExBg.Width();
        // The top 20 rows are filled from the picture's top strip, starting at its column 100. Its
        // next 210 rows are then stretched over the upper part of the panel.
        m_bmpExBg.DrawStretched(&p, 0, 0, width(), 20, 100, 0, pw - 100, 20);
        m_bmpExBg.DrawStretched(&p, 0, 20, width(), height() / 2 - 60, 0, 20, pw, 210);
        // Cut from the same picture at 78, 230 and drawn at its own 120 by 60 size. It starts
        // where the stretched part ends: at a panel height of 560 that part covers rows 20 to 240,
        // and 560 / 2 - 40 is 240 too.
        if (m_bShowWaitPicture)
            m_bmpExBg.DrawStretched(&p, width() / 2 - 60, height() / 2 - 40, 120, 60, 78, 230, 120, 60);
    }
}

bool CLoginStatusDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape do nothing on the panel; the prompt handles its own keys.
    if (IsEnterOrEscape(event) && !m_pPrompt->isAncestorOf(qobject_cast<QWidget*>(watched)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The filter watches the children; this covers the panel itself. Returning without the base call
// leaves the event accepted, so Enter and Escape do not travel on to the parent widget.
void CLoginStatusDlg::keyPressEvent(QKeyEvent* event)
{
    if (!IsEnterOrEscape(event))
        QWidget::keyPressEvent(event);
}
