/*
 * Runs the profile window of one user, as a viewer or an editor. ShowRecord copies a record into
 * m_user and from there into the pages. In an editor, OnAction checks the input, gathers the pages
 * into a new record, sends it and blocks the button until OnModifyAnswer or the answer timer ends
 * the wait. A new password is held back during that time and reaches the host only if the server
 * accepts. Closing stops both timers, tells the host and lets go of it.
 */
#include "UserInfoDlg.h"

#include "ControlTimers.h"
#include "Detail1Dlg.h"
#include "Detail2Dlg.h"
#include "Detail3Dlg.h"
#include "Detail4Dlg.h"
#include "GbkText.h"
#include "ProfileRequests.h"
#include "Prompter.h"
#include "UserInfoHost.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUserInfo, "vorlan.shell.details")

bool IsPhoneNumberText(const QString& text)
{
    // One foreign character fails the whole text: "+1 23-4" passes, "12a" does not. An empty text
    // passes, so the numbers are optional.
    for (const QChar c : text) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

CUserInfoDlg::CUserInfoDlg(int mode, IUserInfoHost* host)
    : QDialog(nullptr)
    , m_mode(mode)
    , m_host(host)
    , m_timers(std::make_unique<CControlTimers>(*this, [this](UINT_PTR id) { OnTimer(id); }))
{
    // close() destroys the window, so the host has to drop its pointer in closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("userInfoDlg"));
    setWindowTitle(mode == kEdit ? QStringLiteral("更改用户资料") : QStringLiteral("查看用户信息"));
    m_tabs = new QTabWidget(this);
    // The pages are made without a parent; addTab hands them to the tab widget, which then owns
    // them.
    m_page1 = new CDetail1Dlg;
    m_page2 = new CDetail2Dlg;
    m_page3 = new CDetail3Dlg;
    for (auto* page : {static_cast<QWidget*>(m_page1), static_cast<QWidget*>(m_page3), static_cast<QWidget*>(m_page2)})
        page->setMinimumWidth(320);
    m_page1->SetEditable(mode == kEdit);
    m_page2->SetEditable(mode == kEdit);
    m_page3->SetEditable(mode == kEdit);
    m_tabs->addTab(m_page1, QStringLiteral("基本信息"));
    m_tabs->addTab(m_page3, QStringLiteral("联系方式"));
    m_tabs->addTab(m_page2, QStringLiteral("详细信息"));
    // In other modes m_page4 stays null, which is why ShowRecord and CheckInput test it.
    if (mode == kEdit) {
        m_page4 = new CDetail4Dlg;
        m_tabs->addTab(m_page4, QStringLiteral("帐号安全"));
    }
    m_action = new QPushButton(mode == kEdit ? QStringLiteral("修改") : QStringLiteral("更新"), this);
    m_action->setObjectName(QStringLiteral("action"));
    m_action->hide();
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    connect(m_action, &QPushButton::clicked, this, &CUserInfoDlg::OnAction);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

// Defined here because the header only declares CControlTimers, and the unique_ptr needs the full
// type to delete it.
CUserInfoDlg::~CUserInfoDlg() = default;

void CUserInfoDlg::Open(const UserRecord& record)
{
    // closeEvent reports this uid to the host, so it must be the one the window is listed under.
    m_uid = record.uid;
    ShowRecord(record);
    m_action->show();
    show();
    m_timers->Start(kShowTimer, kFirstShowDelay);
}

void CUserInfoDlg::ShowRecord(const UserRecord& record)
{
    m_user = record;
    // The working copy keeps no remark of its own.
    m_user.remark.reset();
    // The copy must not keep the listed record's link to its tree item.
    m_user.treeItem = nullptr;
    m_page1->LoadFrom(m_user);
    m_page2->LoadFrom(m_user);
    m_page3->LoadFrom(m_user);
    if (m_page4)
        m_page4->LoadFrom(m_user);
    m_page1->ShowData();
    m_page2->ShowData();
    m_page3->ShowData();
    if (m_page4)
        m_page4->ShowData();
}

void CUserInfoDlg::RestartShowTimer(UINT delay)
{
    m_timers->Start(kShowTimer, delay);
}

void CUserInfoDlg::OnTimer(UINT_PTR id)
{
    // Stopping on the first tick makes each start act once.
    m_timers->Stop(id);
    if (id == kShowTimer) {
        // showNormal runs only for a minimized or hidden window, as it would also undo a maximized
        // one.
        if (isMinimized() || isHidden())
            showNormal();
        raise();
        activateWindow();
        return;
    }
    // The m_waiting test keeps a tick that comes after the answer from reporting a timeout.
    if (id == kAnswerTimer && m_waiting) {
        SetWaiting(false);
        m_pendingPassword.clear();
        ShowError(QStringLiteral("服务器没有回应，资料没有修改，请稍后再试。"));
    }
}

void CUserInfoDlg::OnAction()
{
    // The host is null once the window has closed, and a second profile must not go out while the
    // first is unanswered.
    if (!m_host || m_waiting)
        return;
    // A viewer only asks the server; its pages change when ShowRecord is called again.
    if (m_mode == kView) {
        m_host->RequestUserDetails(m_uid);
        return;
    }
    if (CheckInput())
        SendUpdate();
}

void CUserInfoDlg::ShowError(const QString& text)
{
    Prompter().MessageBox(this, text, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
}

bool CUserInfoDlg::CheckInput()
{
    if (m_page4 && m_page4->ChangesPassword()) {
        // The host compares narrow text, so the typed password is turned into GBK first, as the
        // new one is before sending.
        const std::string old = QStringToGbk(m_page4->OldPassword());
        if (!m_host->IsLoginPassword(old.c_str())) {
            ShowError(QStringLiteral("旧密码输入错误。"));
            return false;
        }
        if (m_page4->ConfirmPassword() != m_page4->NewPassword()) {
            ShowError(QStringLiteral("两次新密码不一致,请重新输入."));
            return false;
        }
        // Two empty entries match each other and pass the test above, so emptiness needs its own.
        if (m_page4->NewPassword().isEmpty()) {
            ShowError(QStringLiteral("    密码不能为空。"));
            return false;
        }
    }
    // Checked on each send, with or without a password change.
    if (!IsPhoneNumberText(m_page3->Phone()) || !IsPhoneNumberText(m_page3->Mobile())) {
        ShowError(QStringLiteral("电话号码必须是数字或者空格以及'+'和'-'"));
        return false;
    }
    return true;
}

void CUserInfoDlg::SendUpdate()
{
    // Starts from an empty record, so whatever the pages do not write goes out with the record's
    // defaults and not with old data.
    m_user = UserRecord();
    m_user.uid = m_host->LoginUid();
    m_page1->SaveTo(m_user);
    m_page2->SaveTo(m_user);
    m_page3->SaveTo(m_user);
    m_page4->SaveTo(m_user);
    const bool changesPassword = m_page4->ChangesPassword();
    const std::string password = changesPassword ? QStringToGbk(m_page4->NewPassword()) : std::string();
    // The profile is filled with c_str() pointers, so these strings must live until SendOwnProfile
    // has returned.
    const std::string nick(RecordText(m_user.nick));
    const std::string birth(RecordText(m_user.birth));
    const std::string city(RecordText(m_user.city));
    const std::string intro(RecordText(m_user.intro));
    const std::string name(RecordText(m_user.name));
    const std::string address(RecordText(m_user.address));
    const std::string homepage(RecordText(m_user.homepage));
    const std::string email(RecordText(m_user.email));
    const std::string mobile(RecordText(m_user.mobile));
    const std::string phone(RecordText(m_user.phone));
    ProfileValues profile;
    profile.nick = nick.c_str();
    // Null stands for no password change, as opposed to an empty text.
    profile.password = changesPassword ? password.c_str() : nullptr;
    profile.portrait = 0;
    profile.gender = m_user.gender;
    profile.birth = birth.c_str();
    profile.country = m_user.country;
    profile.province = m_user.province;
    profile.city = city.c_str();
    profile.intro = intro.c_str();
    profile.name = name.c_str();
    profile.zip = "-";
    profile.blood = m_user.blood;
    profile.constell = m_user.constell;
    profile.marry = m_user.marry;
    profile.profes = m_user.profes;
    profile.address = address.c_str();
    profile.homepage = homepage.c_str();
    profile.email = email.c_str();
    profile.mobile = mobile.c_str();
    profile.phone = phone.c_str();
    profile.infosec = m_user.infosec;
    profile.netsec = m_user.netsec;
    // Only 1 counts as sent. On any other result no wait begins, so the button stays usable and
    // the input can be sent again.
    if (m_host->SendOwnProfile(profile) != 1) {
        ShowError(QStringLiteral("发送数据失败，请检查网络连接是否正常。"));
        return;
    }
    // Empty when the password is unchanged, which tells OnModifyAnswer that there is none to
    // adopt.
    m_pendingPassword = password;
    SetWaiting(true);
    m_timers->Start(kAnswerTimer, kAnswerTimeout);
}

void CUserInfoDlg::SetWaiting(bool waiting)
{
    m_waiting = waiting;
    m_action->setEnabled(!waiting);
}

void CUserInfoDlg::OnModifyAnswer(bool accepted, int error)
{
    // An answer counts only during a wait; a stray one would otherwise close the window and lose
    // the input.
    if (!m_waiting)
        return;
    m_timers->Stop(kAnswerTimer);
    SetWaiting(false);
    // Taken out before the outcome is known, so a refused password cannot be adopted by a later
    // answer. The clear is needed because a moved-from string has no guaranteed content.
    const std::string password = std::move(m_pendingPassword);
    m_pendingPassword.clear();
    if (!accepted) {
        qCWarning(lcUserInfo) << "the server refused the profile change with error" << error;
        ShowError(QStringLiteral("服务器拒绝了资料修改，资料和密码都没有改变。"));
        return;
    }
    // Must come before close(), which sets m_host to null.
    if (!password.empty() && m_host)
        m_host->AdoptNewPassword(password.c_str());
    close();
}

void CUserInfoDlg::reject()
{
    // Escape arrives here. The base version would end the dialog without a close event, and the
    // host would keep its entry. closeEvent in turn does not call the base, which would call
    // reject again.
    close();
}

void CUserInfoDlg::closeEvent(QCloseEvent* event)
{
    m_timers->Stop(kShowTimer);
    m_timers->Stop(kAnswerTimer);
    if (m_host)
        m_host->UserWindowClosed(m_uid);
    // With the host gone, a second close event does not report the uid again, and OnAction does
    // nothing.
    m_host = nullptr;
    event->accept();
}
