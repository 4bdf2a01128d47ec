/*
 * Shows a dial pad that turns a typed number or login name into a call. Keys and typing both feed
 * m_number; OnCall hands it to DecideDial, which either opens a call window, has the server asked,
 * or refuses. While the server is asked, m_calling blocks further calls and keypad digits, one
 * timer adds dots to the status and another limits the wait. ShowCallResult, the timeout, cancel
 * and close all end the attempt through EndAttempt. Two sliders set the microphone and speaker
 * volume directly.
 */
#include "CallDialDlg.h"

#include "BitmapRgnButton.h"
#include "AudioLevels.h"
#include "BitmapSliderCtrl.h"
#include "CallWindows.h"
#include "CallDialRules.h"
#include "ClientSettings.h"
#include "ContactRequests.h"
#include "ControlTimers.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "Prompter.h"
#include "SkinBitmap.h"
#include "UserLists.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

Q_LOGGING_CATEGORY(lcDialPad, "vorlan.dialpad")

namespace {

constexpr int kLongestNumber = 10;
constexpr int kLongestStatus = 120;
constexpr int kDragStripHeight = 25;
constexpr COLORREF kBackground = MakeColorRef(0xD7, 0xE1, 0xF5);
constexpr COLORREF kThumb = MakeColorRef(0xD3, 0xDB, 0xE7);
constexpr COLORREF kPressedThumb = MakeColorRef(0xDA, 0xDA, 0xDA);
constexpr UINT kBackgroundPicture = 667;
constexpr int kMicSlider = 1470;
constexpr int kSpeakerSlider = 1471;
constexpr int kBackspace = 1473;
constexpr int kCloseButton = 1479;

// One key of the pad: its control id, its character and the picture numbers for its three states.
struct KeypadRow {
    int id;
    char key;
    UINT normal;
    UINT pressed;
    UINT hover;
};

// The order is the layout: LayOut fills three columns row by row from the index, so moving an
// entry moves its key.
constexpr KeypadRow kKeypad[] = {
    {1986, '1', 693, 669, 681}, {1457, '2', 694, 670, 682}, {1458, '3', 695, 671, 683},
    {1459, '4', 704, 672, 684}, {1460, '5', 697, 673, 685}, {1461, '6', 698, 674, 686},
    {1462, '7', 699, 675, 687}, {1463, '8', 700, 676, 688}, {1464, '9', 701, 668, 689},
    {1465, '*', 702, 678, 690}, {1466, '0', 692, 677, 680}, {1467, '#', 703, 679, 691},
};

QString TradeName()
{
    return GbkToQString(RecordText(g_ClientSettings.szProductName));
}

QString PromptText()
{
    return QStringLiteral("请输入要呼叫的%1ID号码。").arg(TradeName());
}

} // namespace

CCallDialDlg::CCallDialDlg(CUserLists& users, IAudioLevels& audio, ICallWindows& calls, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_users(users), m_audio(audio), m_calls(calls),
      m_timers(std::make_unique<CControlTimers>(*this, [this](UINT_PTR id) { OnTimer(id); })), m_status(PromptText()),
      m_background(LoadSkinResource(kBackgroundPicture)), m_font(QStringLiteral("宋体"))
{
    setObjectName(QStringLiteral("callDialDlg"));
    setWindowTitle(QStringLiteral("呼叫"));
    m_font.setPixelSize(12);
    setFont(m_font);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ColorRefToQColor(kBackground));
    setPalette(colours);

    m_numberBox = new QComboBox(this);
    m_numberBox->setObjectName(QStringLiteral("combo1456"));
    m_numberBox->setEditable(true);
    // Keeps Enter from adding whatever was typed to the drop-down list; OnCall adds only numbers
    // the server was asked about.
    m_numberBox->setInsertPolicy(QComboBox::NoInsert);
    m_numberBox->lineEdit()->setMaxLength(kLongestNumber);
    // Typing, picking from the list and setEditText all arrive here, which keeps m_number equal to
    // the box.
    connect(m_numberBox, &QComboBox::currentTextChanged, this, [this](const QString& text) { m_number = text; });
    m_number = m_numberBox->currentText();

    SetupKeypad();
    SetupSliders();
    // Must follow both setup calls, since it places the buttons and sliders they create.
    LayOut();
    m_numberBox->setFocus();
}

CCallDialDlg::~CCallDialDlg() = default;

// Creates a button as a child of the dialog, which then owns it, and files it under its id for
// LayOut, Button and the code that enables or disables it.
CBitmapRgnButton* CCallDialDlg::AddButton(int id, const QString& text, UINT normal, UINT pressed, UINT hover)
{
    auto* button = new CBitmapRgnButton(text, this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    // Push buttons in a dialog are auto-default otherwise, and Enter could press one of them
    // instead of the call button.
    button->setAutoDefault(false);
    // Clicking a key leaves the focus and the caret in the number box.
    button->setFocusPolicy(Qt::NoFocus);
    // A picture that cannot be read leaves the button drawn with its text; the toolkit logs which.
    button->LoadBitmaps(normal, pressed, hover, normal, 0);
    m_buttons[id] = button;
    return button;
}

void CCallDialDlg::SetupKeypad()
{
    for (const KeypadRow& row : kKeypad) {
        const QChar key = QLatin1Char(row.key);
        CBitmapRgnButton* button = AddButton(row.id, QString(key), row.normal, row.pressed, row.hover);
        connect(button, &QPushButton::clicked, this, [this, key] { OnKey(key); });
    }
    connect(AddButton(kBackspace, QStringLiteral("←"), 707, 716, 718), &QPushButton::clicked, this,
            [this] { OnBackspace(); });
    CBitmapRgnButton* call = AddButton(IDOK, QStringLiteral("呼叫"), 705, 711, 712);
    // Enter in the number box calls.
    call->setDefault(true);
    // Goes to the override of accept, which dials without closing the dialog.
    connect(call, &QPushButton::clicked, this, [this] { accept(); });
    connect(AddButton(IDCANCEL, QStringLiteral("取消"), 706, 714, 715), &QPushButton::clicked, this,
            [this] { reject(); });
    connect(AddButton(kCloseButton, QStringLiteral("×"), 708, 709, 710), &QPushButton::clicked, this,
            [this] { Close(); });
}

void CCallDialDlg::SetupSliders()
{
    m_micSlider = new CBitmapSliderCtrl(Qt::Horizontal, this);
    m_micSlider->setObjectName(QStringLiteral("slider%1").arg(kMicSlider));
    m_speakerSlider = new CBitmapSliderCtrl(Qt::Horizontal, this);
    m_speakerSlider->setObjectName(QStringLiteral("slider%1").arg(kSpeakerSlider));
    for (CBitmapSliderCtrl* slider : {m_micSlider, m_speakerSlider}) {
        slider->SetThumbColors(kThumb, kPressedThumb);
        slider->ResetBackground(true);
    }
    DWORD minimum = 0;
    DWORD maximum = 0;
    // The range is set before the value because a slider clamps its value to the range. The
    // signals are connected only afterwards, so showing the current volume does not write it back.
    DWORD position = m_audio.GetSpeakerVolume(minimum, maximum);
    m_speakerSlider->setRange(static_cast<int>(minimum), static_cast<int>(maximum));
    m_speakerSlider->setValue(static_cast<int>(position));
    position = m_audio.GetMicVolume(minimum, maximum);
    m_micSlider->setRange(static_cast<int>(minimum), static_cast<int>(maximum));
    m_micSlider->setValue(static_cast<int>(position));
    connect(m_micSlider, &QSlider::valueChanged, this,
            [this](int value) { m_audio.SetMicVolume(static_cast<DWORD>(value)); });
    connect(m_speakerSlider, &QSlider::valueChanged, this,
            [this](int value) { m_audio.SetSpeakerVolume(static_cast<DWORD>(value)); });
}

void CCallDialDlg::LayOut()
{
    setFixedSize(kWidth, kHeight);
    m_dragStrip = QRect(0, 0, kWidth, kDragStripHeight);
    m_buttons[kCloseButton]->setGeometry(kWidth - 22, 4, 18, 18);
    m_numberBox->setGeometry(10, 32, kWidth - 20, 24);
    // The rules take four lines from y 65; the status follows them.
    m_statusRect = QRect(10, 128, kWidth - 20, 36);
    constexpr int kKeyWidth = 58;
    constexpr int kKeyHeight = 26;
    for (int i = 0; i < static_cast<int>(std::size(kKeypad)); ++i) {
        const int column = i % 3;
        const int line = i / 3;
        m_buttons[kKeypad[i].id]->setGeometry(12 + column * (kKeyWidth + 6), 168 + line * (kKeyHeight + 4), kKeyWidth,
                                              kKeyHeight);
    }
    CBitmapRgnButton* backspace = m_buttons[kBackspace];
    backspace->setGeometry(kWidth - 12 - 50, 290, 50, 24);
    // Placed from the backspace button, whose geometry must therefore be set first; the two touch.
    m_buttons[IDOK]->setGeometry(backspace->x() - 70, backspace->y(), 70, backspace->height() + 1);
    m_buttons[IDCANCEL]->setGeometry(12, 290, 50, 24);
    m_micSlider->setGeometry(12, 318, (kWidth - 30) / 2, 18);
    m_speakerSlider->setGeometry(kWidth / 2 + 3, 318, (kWidth - 30) / 2, 18);
    m_micSlider->setToolTip(QStringLiteral("麦克风音量"));
    m_speakerSlider->setToolTip(QStringLiteral("扬声器音量"));
}

// Null for an id that has no button.
CBitmapRgnButton* CCallDialDlg::Button(int id) const
{
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

void CCallDialDlg::ShowNumber()
{
    // This fires currentTextChanged, which stores the same text in m_number again.
    m_numberBox->setEditText(m_number);
    m_numberBox->lineEdit()->setCursorPosition(static_cast<int>(m_number.size()));
}

void CCallDialDlg::OnKey(QChar key)
{
    // With nine characters the tenth is still taken; with ten the key does nothing. That matches
    // the limit of the edit line, which only covers typing.
    if (m_calling || m_number.size() > kLongestNumber - 1)
        return;
    m_number += key;
    ShowNumber();
}

void CCallDialDlg::OnBackspace()
{
    // Removes the last character wherever the caret stands, as keys also add at the end.
    if (!m_number.isEmpty())
        m_number.chop(1);
    ShowNumber();
    m_numberBox->setFocus();
}

void CCallDialDlg::SetStatus(const QString& text)
{
    m_status = text.left(kLongestStatus);
    // Only the status area is repainted, so text drawn outside m_statusRect would not be
    // refreshed.
    update(m_statusRect);
}

// QDialog::accept is not called, so the dialog stays open while the server is asked or after a
// refusal.
void CCallDialDlg::accept()
{
    OnCall();
}

void CCallDialDlg::OnCall()
{
    if (m_calling)
        return;
    // Read afresh from the box, so the call uses what is on show.
    m_number = m_numberBox->currentText();
    DialContext context;
    context.ownUid = m_users.LoginUid();
    // Names are compared as GBK bytes, the form the records hold. The user's own nick is tried
    // first and gives the own uid; no match gives nullopt.
    context.findNick = [this](const QString& nick) -> std::optional<DWORD> {
        const std::string gbk = QStringToGbk(nick);
        if (gbk == RecordText(m_users.m_ownUser.nick))
            return m_users.LoginUid();
        if (const UserRecord* user = m_users.FindUserByNick(gbk))
            return user->uid;
        return std::nullopt;
    };
    context.isListed = [this](DWORD uid) { return m_users.FindUser(uid) != nullptr; };
    const DialDecision decision = DecideDial(m_number, context);
    SetStatus(decision.status);
    switch (decision.verdict) {
    case DialVerdict::OpenCall:
        OpenCall(decision.uid);
        return;
    case DialVerdict::QueryServer:
        // A query that cannot be sent leaves the buttons enabled and no timer running, so the user
        // can try again at once.
        if (!SendQueryQtc(decision.uid)) {
            SetStatus(QStringLiteral("呼叫失败,网络不通"));
            break;
        }
        m_buttons[IDOK]->setEnabled(false);
        m_buttons[kBackspace]->setEnabled(false);
        m_timers->Start(kTimeoutTimer, kTimeoutMs);
        // The list gets each number once, the newest on top; asking again about a listed number
        // does not move it.
        if (m_numberBox->findText(decision.digits) < 0)
            m_numberBox->insertItem(0, decision.digits);
        // The status without dots, to which the dots timer returns after each round.
        m_baseStatus = m_status;
        m_dots = 0;
        m_timers->Start(kDotsTimer, kDotsMs);
        m_calling = true;
        qCInfo(lcDialPad) << "asked the server about" << decision.uid;
        break;
    case DialVerdict::Refused:
        break;
    }
    m_numberBox->setFocus();
}

void CCallDialDlg::OpenCall(DWORD uid)
{
    // Looked up again by uid, as the decision carries only the number. The dialog closes whether
    // or not a user is found.
    if (UserRecord* user = m_users.FindUser(uid))
        m_calls.OpenCallWindow(user);
    Close();
}

// Cancel and Escape land here. The base class is not called, so they end the attempt and bring
// back the prompt while the dialog stays open.
void CCallDialDlg::reject()
{
    EndAttempt();
    SetStatus(PromptText());
}

void CCallDialDlg::Close()
{
    EndAttempt();
    // Calls done() directly because reject() is overridden to keep the dialog open.
    done(QDialog::Rejected);
}

// Codes other than 1 and 2 keep the status text as it stands, but every code ends the attempt.
void CCallDialDlg::ShowCallResult(int code)
{
    if (code == 1)
        m_status = DialEmptyNumberText();
    else if (code == 2)
        m_status = DialUserOfflineText();
    EndAttempt();
    update(m_statusRect);
}

// Undoes what OnCall set up for a server query: both timers, the two disabled buttons and the
// flag. It is also called with no attempt running, as when the dialog is closed before dialling.
void CCallDialDlg::EndAttempt()
{
    m_timers->Stop(kTimeoutTimer);
    m_timers->Stop(kDotsTimer);
    m_buttons[IDOK]->setEnabled(true);
    m_buttons[kBackspace]->setEnabled(true);
    m_calling = false;
}

void CCallDialDlg::OnTimer(UINT_PTR id)
{
    if (id == kTimeoutTimer) {
        // Stops the dots timer before the message is set, so no later tick adds dots to it.
        EndAttempt();
        SetStatus(QStringLiteral("等待超时,可能您呼叫的号码错误。"));
        return;
    }
    if (id != kDotsTimer)
        return;
    constexpr int kMostDots = 6;
    // Ticks 1 to 6 add one dot each; tick 7 goes back to the bare text and restarts the count at
    // 0.
    if (++m_dots > kMostDots) {
        m_dots = 0;
        SetStatus(m_baseStatus);
        return;
    }
    SetStatus(m_status + QLatin1Char('.'));
}

void CCallDialDlg::mousePressEvent(QMouseEvent* event)
{
    // Stored for a press anywhere on the dialog; mouseMoveEvent checks whether it lay in the drag
    // strip.
    m_dragFrom = event->position().toPoint();
    QDialog::mousePressEvent(event);
}

void CCallDialDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragStrip.contains(m_dragFrom))
        return QDialog::mouseMoveEvent(event);
    // The window system moves it when it can; elsewhere the dialog follows the pointer itself.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // A press at (30, 10) with the pointer now at (530, 310) on the screen puts the window's
    // corner at (500, 300), so the grabbed spot stays under the pointer.
    move(event->globalPosition().toPoint() - m_dragFrom);
}

void CCallDialDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorRefToQColor(kBackground));
    // Without the picture the plain fill above remains as the background.
    if (!m_background.isNull())
        p.drawImage(QPoint(0, 0), m_background);
    p.setFont(m_font);
    p.setPen(Qt::black);
    const QString lines[] = {
        QStringLiteral("拨号规则:"),
        QStringLiteral("   1.%1号码：非0开头的5位及").arg(TradeName()),
        QStringLiteral("5位以上数字串。"),
        QStringLiteral("   2.%1登录用户名：限好友。").arg(TradeName()),
    };
    // drawText takes the baseline, so the ascent is added to make 65, 80, 95 and 110 the tops of
    // the four lines, clear of the status at 128.
    const int ascent = QFontMetrics(m_font).ascent();
    for (int i = 0; i < 4; ++i)
        p.drawText(QPoint(10, 65 + i * 15 + ascent), lines[i]);
    p.drawText(m_statusRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_status);
}
