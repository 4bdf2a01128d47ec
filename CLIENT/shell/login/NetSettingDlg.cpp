/*
 * Lets the user edit the proxy settings held in g_Settings. The constructor builds the form and
 * fills it from there; OnTypeChanged makes the four text fields editable or read-only as the type
 * changes. OnOK copies the fields back and closes the dialog as accepted once the port reads as a
 * number from 0 to 65535. The texts are GBK in the settings and QString in the controls, so they
 * are converted in both directions.
 */
#include "NetSettingDlg.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "MyButton.h"
#include "Prompter.h"
#include "UserRecord.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Reads an unsigned decimal number of at most 0..max; false for anything else.
bool ReadPortNumber(const QString& text, std::uint32_t& out)
{
    // Blanks around the number are allowed; an empty text, a sign of minus or a letter fails the
    // conversion. 70000 converts but is over the limit. On failure out keeps its old value.
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok || value > 65535)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

CNetSettingDlg::CNetSettingDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("网络设置"));
    auto* group = new QGroupBox(QStringLiteral("代理设置"), this);
    auto* form = new QFormLayout(group);
    m_typeList = new QComboBox(group);
    // The position in this list is the stored nProxyType: 0 for no proxy, 1 for HTTP. Reordering
    // the entries would change the meaning of saved settings.
    m_typeList->addItem(QStringLiteral("不使用代理服务器"));
    m_typeList->addItem(QStringLiteral("HTTP代理服务器"));
    m_hostEdit = new QLineEdit(group);
    m_portEdit = new QLineEdit(group);
    m_userEdit = new QLineEdit(group);
    m_passwordEdit = new QLineEdit(group);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("代理类型："), m_typeList);
    form->addRow(QStringLiteral("代理服务器地址："), m_hostEdit);
    form->addRow(QStringLiteral("端口号："), m_portEdit);
    form->addRow(QStringLiteral("用户名："), m_userEdit);
    form->addRow(QStringLiteral("密码："), m_passwordEdit);
    auto* ok = new CThemedButton(QStringLiteral("确定"), this);
    auto* close = new CThemedButton(QStringLiteral("关闭"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_typeList, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { OnTypeChanged(index); });

    m_portEdit->setText(QString::number(g_Settings.nProxyPort));
    m_passwordEdit->setText(GbkToQString(g_Settings.szProxyPassword));
    m_hostEdit->setText(GbkToQString(g_Settings.szProxyHost));
    m_userEdit->setText(GbkToQString(g_Settings.szProxyUser));
    m_portEdit->setMaxLength(6);
    m_passwordEdit->setMaxLength(32);
    m_hostEdit->setMaxLength(64);
    m_userEdit->setMaxLength(64);
    // Any stored type other than 1 shows as no proxy.
    const bool http = g_Settings.nProxyType == 1;
    m_typeList->setCurrentIndex(http ? 1 : 0);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so the
    // fields' first state has to be set here.
    SetFieldsEditable(http);
}

// Read-only rather than cleared: the entries stay visible and are still there when the user
// switches back to the HTTP proxy.
void CNetSettingDlg::SetFieldsEditable(bool editable)
{
    for (QLineEdit* field : {m_hostEdit, m_portEdit, m_userEdit, m_passwordEdit})
        field->setReadOnly(!editable);
}

void CNetSettingDlg::OnTypeChanged(int index)
{
    SetFieldsEditable(index != 0);
}

void CNetSettingDlg::OnOK()
{
    g_Settings.nProxyType = m_typeList->currentIndex();
    g_Settings.nProxyPort = std::atoi(m_portEdit->text().left(5).toLatin1().constData());
    SetRecordText(g_Settings.szProxyPassword, QStringToGbk(m_passwordEdit->text().left(63)));
    SetRecordText(g_Settings.szProxyHost, QStringToGbk(m_hostEdit->text().left(63)));
    SetRecordText(g_Settings.szProxyUser, QStringToGbk(m_userEdit->text().left(63)));
    if (!ReadPortNumber(m_portEdit->text(), m_nPort)) {
        // Reached without accept, so the dialog stays open with the focus on the port for another
        // try.
        Prompter().MessageBox(this, QStringLiteral("请输入一个介于 0 和 65535 之间的整数。"), windowTitle(),
                              MB_OK | MB_ICONWARNING);
        m_portEdit->setFocus();
        return;
    }
    accept();
}
