/*
 * Edits the proxy settings in fields of its own and writes them back only on request. The
 * constructor copies the proxy values from the settings, the owner supplies the hidden server
 * values, and OnInitDialog puts both into the controls. User edits only set the change flag;
 * TakeFields then reads the controls, and ApplyProxy stores what it read, so those two must run in
 * that order.
 */
#include "OptNetPage.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "ProxyControls.h"
#include "UserOptions.h"
#include "UserSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

// Equal to the index of the HTTP entry in the combo box, so index and stored type can be exchanged
// directly.
constexpr int kProxyHttp = 1;

// Copies text into a settings field, cut to maxBytes without splitting a character.
template <std::size_t N>
void CopyField(char (&field)[N], const QString& text, std::size_t maxBytes)
{
    // The extra byte is for the terminator. With maxBytes 32, a 40-byte field is given a size of
    // 33, and a 32-byte field just its own 32.
    const std::string gbk = QStringToGbk(text);
    GbkSafeCopy(field, std::min(N, maxBytes + 1), gbk);
}

} // namespace

COptNetPage::COptNetPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("optionNetPage"));
    m_strProxyHost = GbkToQString(g_Settings.szProxyHost);
    m_strProxyPassword = GbkToQString(g_Settings.szProxyPassword);
    m_strProxyUser = GbkToQString(g_Settings.szProxyUser);
    m_nProxyPort = static_cast<unsigned>(g_Settings.nProxyPort);
    m_nProxyType = g_Settings.nProxyType;

    m_proxyType = new QComboBox(this);
    m_proxyType->setObjectName(QStringLiteral("option1035"));
    m_proxyType->addItem(QStringLiteral("不使用代理服务器"));
    m_proxyType->addItem(QStringLiteral("HTTP代理服务器"));
    // These limits count characters, while ApplyProxy cuts by GBK bytes: 32 Chinese characters fit
    // the user name edit, but at most 16 of them are stored.
    m_proxyHost = AddEdit(1030, 31);
    m_proxyPort = AddEdit(1202, 5);
    m_proxyUser = AddEdit(1203, 32);
    m_proxyPassword = AddEdit(1204, 16);
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    m_serverHost = AddEdit(1034, 30);
    m_tcpPort = AddEdit(1199, 5);
    m_udpPort = AddEdit(1200, 5);
    m_smsSerial = AddEdit(1221, 7);
    // The server fields travel through the page without being shown.
    for (QLineEdit* hidden : {m_serverHost, m_tcpPort, m_udpPort, m_smsSerial})
        hidden->hide();

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("代理类型:"), m_proxyType);
    form->addRow(QStringLiteral("代理服务器地址:"), m_proxyHost);
    form->addRow(QStringLiteral("端口:"), m_proxyPort);
    form->addRow(QStringLiteral("用户名:"), m_proxyUser);
    form->addRow(QStringLiteral("密码:"), m_proxyPassword);

    // Connected after the entries are added, because the first one changes the current index and
    // would otherwise mark the page as changed.
    connect(m_proxyType, &QComboBox::currentIndexChanged, this, &COptNetPage::OnProxyTypeChanged);
}

// textChanged also fires when the program sets a text, hence the check of m_bFilling.
QLineEdit* COptNetPage::AddEdit(int id, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(ControlObjectName(id));
    edit->setMaxLength(maxLength);
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (!m_bFilling)
            m_bChanged = 1;
    });
    return edit;
}

// The owner has to set the server strings before this call. Filling runs under m_bFilling, so it
// does not count as a change.
void COptNetPage::OnInitDialog()
{
    m_bFilling = true;
    m_serverHost->setText(m_strServerHost);
    m_tcpPort->setText(m_strTcpPort);
    m_udpPort->setText(m_strUdpPort);
    m_smsSerial->setText(m_strSmsSerial);
    m_proxyHost->setText(m_strProxyHost);
    m_proxyPort->setText(QString::number(m_nProxyPort));
    m_proxyUser->setText(m_strProxyUser);
    m_proxyPassword->setText(m_strProxyPassword);
    m_proxyType->setCurrentIndex(m_nProxyType == kProxyHttp ? 1 : 0);
    // Called directly because setting an index that is already current sends no signal.
    EnableProxyControls(this, m_nProxyType == kProxyHttp ? 1 : 0);
    m_bFilling = false;
}

// The proxy controls follow the type during filling too; only a choice made later is recorded as a
// change.
void COptNetPage::OnProxyTypeChanged(int index)
{
    EnableProxyControls(this, index == 1 ? 1 : 0);
    if (m_bFilling)
        return;
    m_nProxyType = index;
    m_bChanged = 1;
}

// User name and password are taken untrimmed, since spaces can belong to them. A stored type other
// than HTTP was shown as the first entry and becomes 0 here.
void COptNetPage::TakeFields()
{
    m_strServerHost = m_serverHost->text().trimmed();
    m_strTcpPort = m_tcpPort->text().trimmed();
    m_strUdpPort = m_udpPort->text().trimmed();
    m_strSmsSerial = m_smsSerial->text().trimmed();
    m_strProxyHost = m_proxyHost->text().trimmed();
    m_strProxyUser = m_proxyUser->text();
    m_strProxyPassword = m_proxyPassword->text();
    bool isNumber = false;
    const unsigned port = m_proxyPort->text().trimmed().toUInt(&isNumber);
    // Empty, non-numeric and too large values all become 0: "8080" gives 8080, "70000" gives 0.
    m_nProxyPort = isNumber && port <= 65535 ? port : 0;
    m_nProxyType = m_proxyType->currentIndex();
}

// Works from the fields, not the controls, and leaves the server values to the owner. The running
// settings are changed even when saving fails and false is returned.
bool COptNetPage::ApplyProxy() const
{
    g_Settings.nProxyType = m_nProxyType;
    CopyField(g_Settings.szProxyHost, m_strProxyHost, 32);
    g_Settings.nProxyPort = static_cast<int>(m_nProxyPort);
    CopyField(g_Settings.szProxyUser, m_strProxyUser, 32);
    CopyField(g_Settings.szProxyPassword, m_strProxyPassword, 16);
    return SaveProxySettings();
}
