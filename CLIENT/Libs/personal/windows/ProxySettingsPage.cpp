#include "ProxySettingsPage.h"

#include "GbkText.h"
#include "ParaLabel.h"
#include "ParaTextTable.h"
#include "PersonalSettingsRecord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

CProxySettingsPage::CProxySettingsPage(PersonalSettingsRecord& record, QWidget* parent)
    : CSettingsPage(record, QStringLiteral("网络设置"), parent), m_kinds(new QComboBox(this))
{
    const auto& kinds = ParaTexts().proxyKinds;
    for (int i = 0; i < static_cast<int>(kinds.size()); ++i)
        m_kinds->addItem(kinds[static_cast<std::size_t>(i)], i);
    m_kinds->setCurrentIndex(m_kinds->findData(static_cast<int>(record.proxyKind)));
    m_kinds->setGeometry(20, ContentTop(), 200, 22);
    const QString labels[] = {QStringLiteral("代理服务器地址："), QStringLiteral("端口："), QStringLiteral("用户名："),
                              QStringLiteral("密码：")};
    const QString values[] = {GbkToQString(record.proxyHost), QString::number(record.proxyPort),
                              GbkToQString(record.proxyUser), GbkToQString(record.proxyPassword)};
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        const int y = ContentTop() + 34 + static_cast<int>(i) * 30;
        auto* label = new CParaLabel(this);
        label->setText(labels[i]);
        label->setGeometry(20, y + 3, 110, 18);
        auto* edit = new QLineEdit(values[i], this);
        edit->setMaxLength(64);
        edit->setGeometry(130, y, 180, 22);
        connect(edit, &QLineEdit::textEdited, this, &CSettingsPage::Modified);
        m_edits[i] = edit;
    }
    m_edits[1]->setMaxLength(5);
    m_edits[1]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edits[1]));
    m_edits[3]->setEchoMode(QLineEdit::Password);
    SetEditsReadOnly(record.proxyKind == 0);
    connect(m_kinds, &QComboBox::activated, this, [this] {
        SetEditsReadOnly(m_kinds->currentData().toInt() == 0);
        Q_EMIT Modified();
    });
}

void CProxySettingsPage::SetEditsReadOnly(bool readOnly)
{
    for (QLineEdit* edit : m_edits)
        edit->setReadOnly(readOnly);
}

void CProxySettingsPage::Collect()
{
    if (m_kinds->currentIndex() >= 0)
        m_record.proxyKind = static_cast<std::uint32_t>(m_kinds->currentData().toInt());
    GbkSafeCopy(m_record.proxyHost, sizeof m_record.proxyHost, QStringToGbk(m_edits[0]->text()));
    m_record.proxyPort = m_edits[1]->text().toUInt();
    GbkSafeCopy(m_record.proxyUser, sizeof m_record.proxyUser, QStringToGbk(m_edits[2]->text()));
    GbkSafeCopy(m_record.proxyPassword, sizeof m_record.proxyPassword, QStringToGbk(m_edits[3]->text()));
}
