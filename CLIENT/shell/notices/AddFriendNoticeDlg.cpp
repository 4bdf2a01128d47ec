/*
 * Shows one notice about another user, such as a contact request, the answer to one or the demand
 * for a verification text, and sends the user's reply through the hooks. The constructor only
 * builds the controls; Create() then picks buttons and text by kind and fills in the peer.
 * Afterwards SetUserInfo() takes in the peer's record and ShowRequest() the outcome code of a
 * request, which also ends the waiting animation. However the dialog ends, the forget hook is
 * called at most once.
 */
#include "AddFriendNoticeDlg.h"

#include "AnimatedIconButton.h"
#include "AppAnimationImages.h"
#include "ContactRequests.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "MainRequests.h"
#include "MessageRecords.h"
#include "ResourceStrings.h"
#include "SessionState.h"
#include "TimerSource.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "WaitingItem.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <utility>

Q_LOGGING_CATEGORY(lcFriendNotice, "vorlan.notices.friend")

namespace {

constexpr COLORREF kBackground = RGB(240, 243, 250);

// The heading a message of the kind starts with.
QString KindHeading(int kind)
{
    switch (kind) {
    case WAITING_KIND_REQUEST_ACCEPTED:
        return QStringLiteral("对方通过了您的添加请求\r\n");
    case WAITING_KIND_AUTH_ASKED:
        return QStringLiteral("对方请求您通过认证\r\n");
    case WAITING_KIND_REQUEST_REFUSED:
        return QStringLiteral("拒绝您的身份验证\r\n");
    case WAITING_KIND_ADDED_BY:
        // There is no line break here, unlike in the other headings: with the one Create() adds,
        // the text follows on the next line instead of after a blank one.
        return QStringLiteral("将您列入好友名单");
    default:
        return {};
    }
}

// The portrait frames of the application, or one plain frame while it has none.
QList<QPixmap> PortraitFrames()
{
    QList<QPixmap> frames;
    for (int i = 0; i < AppAnimationFrameCount(); ++i)
        frames.push_back(AppAnimationImage(i));
    // The list handed to the portrait button has at least one frame, since the user also clicks
    // that button to see the details.
    if (frames.isEmpty()) {
        QPixmap plain(32, 32);
        plain.fill(QColor(200, 210, 230));
        frames.push_back(plain);
    }
    return frames;
}

} // namespace

// A null text counts as empty. The hooks may each be unset; they are tested before every call.
CAddFriendNoticeDlg::CAddFriendNoticeDlg(int kind, std::uint32_t uid, const char* text, FriendNoticeHooks hooks)
    : QDialog(nullptr), m_hooks(std::move(hooks)), m_dwPeerUid(uid), m_nKind(kind), m_text(text ? text : "")
{
    setObjectName(QStringLiteral("addFriendNoticeDlg"));
    // The dialog must be created with new: Qt deletes it after an accepted close, so a pointer
    // kept elsewhere is stale from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("系统消息"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorRefToQColor(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);
    BuildControls();
}

CAddFriendNoticeDlg::~CAddFriendNoticeDlg()
{
    // The dialog may go before kInfoDelay has passed, with the timer still running.
    if (m_infoTimer != 0)
        CurrentTimerSource().StopTimer(*this, m_infoTimer);
    // This covers destruction without a close event; after closeEvent() it does nothing. The
    // portrait and the hooks that it uses still exist at this point.
    Forget();
}

void CAddFriendNoticeDlg::BuildControls()
{
    const auto button = [this](int id, const QString& text) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(QStringLiteral("button%1").arg(id));
        return made;
    };
    m_acceptButton = button(IDC_ACCEPT, QStringLiteral("通过验证"));
    m_refuseButton = button(IDC_REFUSE, QStringLiteral("拒绝请求"));
    m_addButton = button(IDC_ADD, QStringLiteral("加为好友"));
    m_backButton = button(IDC_BACK, QStringLiteral("返回"));
    m_portrait = new CAnimatedIconButton(this);
    m_portrait->setObjectName(QStringLiteral("button1104"));
    m_portrait->setFixedSize(40, 40);
    m_detailsLink = new CHoverLabel(QStringLiteral("用户详细资料->"), this);
    m_detailsLink->setObjectName(QStringLiteral("static1513"));
    m_detailsLink->setMinimumWidth(m_detailsLink->fontMetrics().horizontalAdvance(m_detailsLink->text()) + 12);
    m_uidEdit = new QLineEdit(this);
    m_uidEdit->setObjectName(QStringLiteral("edit1034"));
    m_uidEdit->setReadOnly(true);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("edit1102"));
    m_nameEdit->setReadOnly(true);
    m_messageBox = new QPlainTextEdit(this);
    m_messageBox->setObjectName(QStringLiteral("edit1103"));
    m_messageBox->setReadOnly(true);

    m_requestPanel = new QFrame(this);
    m_requestPanel->setObjectName(QStringLiteral("frame1127"));
    m_requestPanel->setFrameShape(QFrame::StyledPanel);
    m_requestEdit = new QLineEdit(m_requestPanel);
    m_requestEdit->setObjectName(QStringLiteral("edit1108"));
    // The limit counts UTF-16 units, but the request is sent as GBK, where 100 Chinese characters
    // take 200 bytes.
    m_requestEdit->setMaxLength(100);
    m_sendButton = new QPushButton(QStringLiteral("发送请求"), m_requestPanel);
    m_sendButton->setObjectName(QStringLiteral("button%1").arg(IDC_SEND_REQUEST));
    auto* panel = new QHBoxLayout(m_requestPanel);
    panel->addWidget(m_requestEdit, 1);
    panel->addWidget(m_sendButton);

    auto* head = new QGridLayout;
    head->addWidget(m_portrait, 0, 0, 2, 1);
    head->addWidget(new QLabel(QStringLiteral("用户ID号:"), this), 0, 1);
    head->addWidget(m_uidEdit, 0, 2);
    head->addWidget(new QLabel(QStringLiteral("用户帐号："), this), 1, 1);
    head->addWidget(m_nameEdit, 1, 2);
    head->addWidget(m_detailsLink, 2, 2, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_acceptButton);
    buttons->addWidget(m_refuseButton);
    buttons->addWidget(m_addButton);
    buttons->addStretch();
    buttons->addWidget(m_backButton);
    auto* layout = new QVBoxLayout(this);
    // The window keeps to the layout's size hint, so Expand() and Collapse() only show or hide the
    // panel and the dialog grows or shrinks by itself.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(head);
    layout->addWidget(new QLabel(QStringLiteral("消息内容"), this));
    layout->addWidget(m_messageBox);
    layout->addLayout(buttons);
    layout->addWidget(m_requestPanel);
    m_messageBox->setFixedSize(400, 110);

    connect(m_acceptButton, &QPushButton::clicked, this, &CAddFriendNoticeDlg::OnAccept);
    connect(m_refuseButton, &QPushButton::clicked, this, &CAddFriendNoticeDlg::OnRefuse);
    connect(m_addButton, &QPushButton::clicked, this, &CAddFriendNoticeDlg::OnAdd);
    connect(m_sendButton, &QPushButton::clicked, this, &CAddFriendNoticeDlg::OnSendRequest);
    connect(m_backButton, &QPushButton::clicked, this, &CAddFriendNoticeDlg::reject);
    connect(m_portrait, &QPushButton::clicked, this, &CAddFriendNoticeDlg::ShowUserDetails);
    connect(m_detailsLink, &CHoverLabel::clicked, this, &CAddFriendNoticeDlg::ShowUserDetails);
}

const UserRecord* CAddFriendNoticeDlg::FindContact() const
{
    // Null also stands for an unset hook; the peer is then treated as no contact.
    return m_hooks.findContact ? m_hooks.findContact(m_dwPeerUid) : nullptr;
}

// Accept and Refuse stay visible only for WAITING_KIND_AUTH_ASKED. Add stays for that kind, for
// NOTICE_KIND_AUTH_WANTED and for WAITING_KIND_ADDED_BY, and is enabled only while the peer is no
// contact.
bool CAddFriendNoticeDlg::Create()
{
    Collapse();
    m_portrait->SetImageList(PortraitFrames(), -1);
    switch (m_nKind) {
    case NOTICE_KIND_AUTH_WANTED:
        m_acceptButton->hide();
        m_refuseButton->hide();
        SetMessage(LoadResString(32811));
        Expand();
        m_requestEdit->setFocus();
        break;
    case WAITING_KIND_AUTH_ASKED:
        SetMessage(KindHeading(m_nKind) + QStringLiteral("\r\n") + GbkToQString(m_text));
        m_portrait->StopAnimation(0);
        break;
    default:
        m_acceptButton->hide();
        m_refuseButton->hide();
        if (m_nKind != WAITING_KIND_ADDED_BY)
            m_addButton->hide();
        SetMessage(KindHeading(m_nKind) + QStringLiteral("\r\n") + GbkToQString(m_text));
        m_portrait->StopAnimation(0);
        break;
    }
    const UserRecord* contact = FindContact();
    m_addButton->setEnabled(contact == nullptr);
    if (contact) {
        m_peerName = std::string(RecordText(contact->nick));
        m_nameEdit->setText(GbkToQString(m_peerName));
    } else {
        // Without a contact record the name stays blank for now; timerEvent() asks for the user's
        // details once the delay has passed, and SetUserInfo() fills in the name.
        m_infoTimer = CurrentTimerSource().StartTimer(*this, kInfoDelay);
    }
    m_uidEdit->setText(QString::number(m_dwPeerUid));
    m_detailsLink->SetTextColor(RGB(0, 0, 0));
    m_detailsLink->SetUnderline(true, RGB(0, 0, 255));
    m_detailsLink->SetBkColor(kBackground);
    m_detailsLink->SetAltColor(RGB(214, 211, 206));
    return true;
}

void CAddFriendNoticeDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_infoTimer) {
        QDialog::timerEvent(event);
        return;
    }
    // Stopping the timer at its first event keeps the request to a single one, and the zero id
    // tells the destructor that nothing is left to stop.
    CurrentTimerSource().StopTimer(*this, m_infoTimer);
    m_infoTimer = 0;
    MainRequests().SendInfoRequest(m_dwPeerUid, INFO_KIND_MESSAGE);
}

void CAddFriendNoticeDlg::SetMessage(const QString& text)
{
    // The replacement works in place, so it needs a copy. MessageText() accordingly returns \n
    // line ends, not the \r\n of the headings.
    QString lines = text;
    m_messageBox->setPlainText(lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString CAddFriendNoticeDlg::MessageText() const
{
    return m_messageBox->toPlainText();
}

QString CAddFriendNoticeDlg::PeerName() const
{
    return m_nameEdit->text();
}

QPushButton* CAddFriendNoticeDlg::Button(int id) const
{
    switch (id) {
    case IDC_ACCEPT:
        return m_acceptButton;
    case IDC_REFUSE:
        return m_refuseButton;
    case IDC_ADD:
        return m_addButton;
    case IDC_SEND_REQUEST:
        return m_sendButton;
    case IDC_BACK:
        return m_backButton;
    default:
        return nullptr;
    }
}

// The uid of the record is not compared with the dialog's, so the caller must pass the record of
// this peer. The details open only if ShowUserDetails() had to ask for them; a record that answers
// the timer's request just fills in the name.
void CAddFriendNoticeDlg::SetUserInfo(const UserRecord& user)
{
    m_peerName = std::string(RecordText(user.nick));
    m_nameEdit->setText(GbkToQString(m_peerName));
    if (!m_bDetailsWanted)
        return;
    // Cleared before the hook runs, so one click opens the details once even if further records
    // arrive.
    m_bDetailsWanted = false;
    if (m_hooks.openDetails)
        m_hooks.openDetails(user);
}

// The Add button is left out because its state depends on whether the peer is already a contact;
// the callers set it separately.
void CAddFriendNoticeDlg::EnableButtons(bool on)
{
    m_acceptButton->setEnabled(on);
    m_refuseButton->setEnabled(on);
    m_sendButton->setEnabled(on);
}

void CAddFriendNoticeDlg::EnableAddWhenNoContact()
{
    m_addButton->setEnabled(FindContact() == nullptr);
}

void CAddFriendNoticeDlg::OnAccept()
{
    EnableButtons(false);
    if (!m_hooks.sendAuthAnswer)
        return;
    // A result of 1 means the answer went out; only then is a notice of it stored. A peer 50012
    // with the nick Sunny is named "Sunny(50012)" in it, or just "50012" while the nick is
    // unknown.
    if (m_hooks.sendAuthAnswer(m_dwPeerUid, "contact", "ok") == 1) {
        const QString name = m_peerName.empty()
            ? QString::number(m_dwPeerUid)
            : QStringLiteral("%1(%2)").arg(GbkToQString(m_peerName)).arg(m_dwPeerUid);
        const QString text = QStringLiteral("\n用户 %1 已经将您加入到好友名单。\n").arg(name);
        // The notice is kept under the signed-in user's own uid. A failure to store it is only
        // logged, as the answer has already been sent.
        if (!SaveAddContactRecord(g_dwLoginUid, QStringToGbk(text).c_str()))
            qCWarning(lcFriendNotice) << "the acceptance of" << m_dwPeerUid << "could not be stored as a notice";
        // After a sent answer, peers below kFirstUserUid leave the Add button as it was.
        if (m_dwPeerUid < kFirstUserUid)
            return;
    }
    EnableAddWhenNoContact();
}

void CAddFriendNoticeDlg::OnRefuse()
{
    EnableButtons(false);
    if (!m_hooks.sendAuthAnswer)
        return;
    m_hooks.sendAuthAnswer(m_dwPeerUid, "contact", "no");
    if (m_dwPeerUid >= kFirstUserUid)
        EnableAddWhenNoContact();
}

void CAddFriendNoticeDlg::OnAdd()
{
    SetMessage(LoadResString(32810));
    EnableButtons(false);
    // The portrait moves while the outcome is awaited; ShowRequest() stops it.
    m_portrait->StartAnimation();
    if (m_hooks.addContact)
        m_hooks.addContact(m_dwPeerUid, ADD_KIND_BACKUP);
    // The button stays off after the outcome too, since ShowRequest() re-enables only the buttons
    // that EnableButtons() covers.
    m_addButton->setEnabled(false);
}

void CAddFriendNoticeDlg::OnSendRequest()
{
    const std::string request = QStringToGbk(m_requestEdit->text());
    EnableButtons(false);
    // An unset hook counts as a failed send, as does any result other than 1.
    if (!m_hooks.sendVerification || m_hooks.sendVerification(m_dwPeerUid, request.c_str()) != 1)
        qCWarning(lcFriendNotice) << "the authentication request to" << m_dwPeerUid << "was not sent";
    m_portrait->StartAnimation();
    m_addButton->setEnabled(false);
}

// The details come from the contact list first, then from the known strangers. If neither has the
// user, a request is sent and m_bDetailsWanted makes SetUserInfo() open the details when the
// record arrives.
void CAddFriendNoticeDlg::ShowUserDetails()
{
    if (m_dwPeerUid < kFirstUserUid || !m_hooks.openDetails)
        return;
    const UserRecord* user = FindContact();
    if (!user && m_hooks.findStranger)
        user = m_hooks.findStranger(m_dwPeerUid);
    if (user) {
        m_hooks.openDetails(*user);
        return;
    }
    MainRequests().SendInfoRequest(m_dwPeerUid, INFO_KIND_MESSAGE);
    m_bDetailsWanted = true;
}

// Codes 0 and 3 close the dialog. The others leave it open with a text for the outcome and Send
// enabled, so that the user can try again.
void CAddFriendNoticeDlg::ShowRequest(int code)
{
    m_portrait->StopAnimation(0);
    EnableButtons(true);
    switch (code) {
    case 0:
        close();
        return;
    case 3:
        SetMessage(LoadResString(32822));
        EnableButtons(false);
        m_addButton->setEnabled(false);
        close();
        return;
    case 31:
        SetMessage(LoadResString(32818));
        return;
    case 32:
        SetMessage(LoadResString(32819));
        return;
    // This is the same step as in Create() for this kind: adding a user who wants verification
    // goes on in the same window, with the request panel opened.
    case NOTICE_KIND_AUTH_WANTED:
        SetMessage(LoadResString(32811));
        Expand();
        m_requestEdit->setFocus();
        return;
    case 34:
        SetMessage(LoadResString(32812));
        return;
    default:
        SetMessage(LoadResString(32820));
        return;
    }
}

void CAddFriendNoticeDlg::Collapse()
{
    m_requestPanel->hide();
    m_bExpanded = false;
}

void CAddFriendNoticeDlg::Expand()
{
    m_requestPanel->show();
    m_bExpanded = true;
}

void CAddFriendNoticeDlg::Forget()
{
    if (m_bForgotten)
        return;
    // Set before the hook is called, so a hook that closes the dialog does not get here a second
    // time.
    m_bForgotten = true;
    m_portrait->StopAnimation(0);
    if (m_hooks.forget)
        m_hooks.forget(m_dwPeerUid);
}

// Escape and the Back button arrive here. Going through close() gives them the same path as the
// window's own close button, with Forget() run by closeEvent().
void CAddFriendNoticeDlg::reject()
{
    close();
}

void CAddFriendNoticeDlg::closeEvent(QCloseEvent* event)
{
    Forget();
    // The base handler is not called: QDialog's version calls reject() on a visible dialog, which
    // would lead back to close().
    event->accept();
}
