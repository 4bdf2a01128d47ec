/*
 * Runs the add step of the find wizard. OnSetActive resets the page and sends the request, and
 * OnAddResult turns the answer code into a text and decides which wizard buttons return. A user
 * who demands verification gets a text field, whose content OnSendVerification sends before it
 * closes the sheet. m_awaiting lets one answer through for each request.
 */
#include "SearchAddDlg.h"

#include "AnimatedIconStatic.h"
#include "GbkText.h"
#include "Prompter.h"
#include "SearchHost.h"
#include "SearchSheet.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// An answer with settled false leaves the wizard buttons as OnSetActive set them.
struct AddAnswer {
    int code;
    const char* text;
    bool settled;
};

// What each answer says and whether the wizard may end afterwards.
constexpr AddAnswer kAnswers[] = {
    {0, "对方接受了您的添加请求", true},
    {3, "已经成功发送请求。按后退继续添加，按完成结束添加", true},
    {31, "好友名单已满", true},
    {32, "阻止人名单已满", true},
    {33, "对方需要您进行身份验证", false},
    {34, "对方拒绝了您的添加请求", false},
};

} // namespace

CSearchAddDlg::CSearchAddDlg(CSearchSheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
{
    setObjectName(QStringLiteral("searchAdd"));
    m_waiting = new CAnimatedIconStatic(this);
    m_uidLabel = new QLabel(this);
    m_nickLabel = new QLabel(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_verification = new QLineEdit(this);
    m_verification->setObjectName(QStringLiteral("verification"));
    m_send = new QPushButton(QStringLiteral("发送"), this);
    auto* form = new QFormLayout(this);
    form->addRow(m_waiting);
    form->addRow(QStringLiteral("用户ID："), m_uidLabel);
    form->addRow(QStringLiteral("昵称："), m_nickLabel);
    form->addRow(m_status);
    form->addRow(m_verification, m_send);
    connect(m_send, &QPushButton::clicked, this, &CSearchAddDlg::OnSendVerification);
}

void CSearchAddDlg::OnSetActive(std::uint32_t uid, const QString& nick)
{
    m_uid = uid;
    // The page can be entered again for another user, so the text, the enabled state and the
    // visibility left by an earlier verification are undone first.
    m_verification->clear();
    m_verification->setEnabled(true);
    m_send->setEnabled(true);
    m_verification->hide();
    m_send->hide();
    m_status->clear();
    m_sheet.SetWizardButtons(0);
    m_uidLabel->setText(QString::number(uid));
    m_nickLabel->setText(nick);
    m_waiting->StartAnimation();
    // Set before the request goes out, so that an answer arriving during the call is not discarded
    // by OnAddResult.
    m_awaiting = true;
    if (m_sheet.Host().AddContact(uid) != 1) {
        // Nothing will answer: the user may go back at once.
        m_awaiting = false;
        StopAnimation();
        m_status->setText(QStringLiteral("发送数据失败，请检查网络连接是否正常。"));
        m_sheet.SetWizardButtons(CSearchSheet::kBack);
    }
}

void CSearchAddDlg::OnAddResult(int code)
{
    // Answers that come after a failed send, or a second time, are ignored.
    if (!m_awaiting)
        return;
    m_awaiting = false;
    StopAnimation();
    const AddAnswer* answer = nullptr;
    for (const AddAnswer& known : kAnswers) {
        if (known.code == code)
            answer = &known;
    }
    // A code outside the table, say 7, leaves answer null: it gets the server-busy text and,
    // further down, Back and Finish as well. Code 33 instead shows the verification field and
    // keeps the buttons off.
    m_status->setText(answer ? QString::fromUtf8(answer->text)
                             : QStringLiteral("服务器忙，此用户帐号末被激活或从末登录过。"));
    if (code == 33) {
        m_verification->show();
        m_send->show();
        m_verification->setFocus();
    }
    // Answers that leave nothing to do may end the wizard; the others keep Cancel as the way out.
    if (!answer || answer->settled)
        m_sheet.SetWizardButtons(CSearchSheet::kBack | CSearchSheet::kFinish);
}

void CSearchAddDlg::OnSendVerification()
{
    const std::string text = QStringToGbk(m_verification->text());
    // After a failed send the field and button stay enabled, so the user can try again with the
    // same text.
    if (m_sheet.Host().SendVerification(m_uid, text.c_str()) != 1) {
        Prompter().MessageBox(this, QStringLiteral("发送数据失败，请检查网络连接是否正常。"), QStringLiteral("错误"),
                              MB_OK | MB_ICONERROR);
        return;
    }
    // Locked before the box appears, so the text cannot be sent twice.
    m_verification->setEnabled(false);
    m_send->setEnabled(false);
    StopAnimation();
    Prompter().MessageBox(this, QStringLiteral("验证信息已经发送，请等待对方回应!"), QStringLiteral("提示"),
                          MB_OK | MB_ICONINFORMATION);
    m_sheet.close();
}

void CSearchAddDlg::StopAnimation()
{
    m_waiting->StopAnimation();
}
