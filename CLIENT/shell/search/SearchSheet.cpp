#include "SearchSheet.h"

#include "GbkText.h"
#include "Prompter.h"
#include "SearchAddDlg.h"
#include "SearchHost.h"
#include "SearchModeDlg.h"
#include "SearchResultDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

CSearchSheet::CSearchSheet(ISearchHost& host) : QDialog(nullptr), m_host(host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("searchSheet"));
    setWindowTitle(QStringLiteral("查找/添加用户"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    m_pages = new QStackedWidget(this);
    m_mode = new CSearchModeDlg;
    m_result = new CSearchResultDlg(*this);
    m_add = new CSearchAddDlg(*this);
    m_pages->addWidget(m_mode);
    m_pages->addWidget(m_result);
    m_pages->addWidget(m_add);
    m_back = new QPushButton(QStringLiteral("< 上一步"), this);
    m_next = new QPushButton(QStringLiteral("下一步 >"), this);
    m_finish = new QPushButton(QStringLiteral("完成"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &CSearchSheet::OnBack);
    connect(m_next, &QPushButton::clicked, this, &CSearchSheet::OnNext);
    connect(m_finish, &QPushButton::clicked, this, &CSearchSheet::OnFinish);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    resize(460, 360);
    Show(m_mode);
}

CSearchSheet::~CSearchSheet() = default;

QWidget* CSearchSheet::CurrentPage() const
{
    return m_pages->currentWidget();
}

void CSearchSheet::SetWizardButtons(int buttons)
{
    m_back->setEnabled((buttons & kBack) != 0);
    m_next->setEnabled((buttons & kNext) != 0);
    m_finish->setEnabled((buttons & kFinish) != 0);
}

void CSearchSheet::Show(QWidget* page)
{
    m_pages->setCurrentWidget(page);
    if (page == m_mode) {
        SetWizardButtons(kNext);
        m_mode->OnSetActive();
    } else if (page == m_result) {
        m_result->OnSetActive();
    }
}

int CSearchSheet::SendQuery()
{
    ++m_serial;
    m_host.ClearSearchResults();
    switch (m_mode->GetMode()) {
    case CSearchModeDlg::kByNick:
        return m_host.SendQuery("nick", QStringToGbk(m_mode->Nick()).c_str(), m_serial);
    case CSearchModeDlg::kByUid: {
        const qulonglong uid = m_mode->UidText().toULongLong();
        return uid == 0 ? 0 : m_host.SendQuery("uid", std::to_string(uid).c_str(), m_serial);
    }
    default:
        return m_host.SendQuery("status", "online", m_serial);
    }
}

void CSearchSheet::OnBack()
{
    if (CurrentPage() == m_add) {
        m_add->StopAnimation();
        m_pages->setCurrentWidget(m_result);
        m_result->OnSetActive();
        return;
    }
    if (CurrentPage() == m_result) {
        m_result->Reset();
        Show(m_mode);
    }
}

void CSearchSheet::OnNext()
{
    if (CurrentPage() == m_mode) {
        if (m_mode->CheckInput())
            Show(m_result);
        return;
    }
    if (CurrentPage() != m_result)
        return;
    const UserRecord* user = m_result->GetSelectedUser();
    const auto refuse = [this](const char* text) {
        Prompter().MessageBox(this, QString::fromUtf8(text), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
    };
    if (!user) {
        refuse("    请选择一个用户");
        return;
    }
    if (user->uid == m_host.LoginUid()) {
        refuse("不能添加自己为好友");
        return;
    }
    if (m_host.IsContact(user->uid)) {
        refuse("该用户已经在您的好友列表中. ");
        return;
    }
    const std::uint32_t uid = user->uid;
    const QString nick = GbkToQString(RecordText(user->nick));
    m_pages->setCurrentWidget(m_add);
    m_add->OnSetActive(uid, nick);
}

void CSearchSheet::OnFinish()
{
    close();
}

void CSearchSheet::reject()
{
    close();
}

void CSearchSheet::closeEvent(QCloseEvent* event)
{
    m_add->StopAnimation();
    if (!m_closed) {
        m_closed = true;
        m_host.SearchSheetClosed();
    }
    event->accept();
}
