#include "SearchModeDlg.h"

#include "Prompter.h"
#include "UserRecord.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

CSearchModeDlg::CSearchModeDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchMode"));
    auto* group = new QGroupBox(QStringLiteral("查找好友"), this);
    m_online = new QRadioButton(QStringLiteral("看谁在线上"), group);
    m_byUid = new QRadioButton(QStringLiteral("用户ID号查找"), group);
    m_byNick = new QRadioButton(QStringLiteral("用户昵称查找"), group);
    m_uidEdit = new QLineEdit(group);
    m_uidEdit->setObjectName(QStringLiteral("uid"));
    m_uidEdit->setMaxLength(kTextLimit);
    m_nickEdit = new QLineEdit(group);
    m_nickEdit->setObjectName(QStringLiteral("nick"));
    m_nickEdit->setMaxLength(kTextLimit);
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_online, 0, 0, 1, 2);
    grid->addWidget(m_byUid, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("请输入用户ID号："), group), 2, 0);
    grid->addWidget(m_uidEdit, 2, 1);
    grid->addWidget(m_byNick, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("请输入用户呢称"), group), 4, 0);
    grid->addWidget(m_nickEdit, 4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    connect(m_online, &QRadioButton::clicked, this, [this] { SetMode(kOnline); });
    connect(m_byNick, &QRadioButton::clicked, this, [this] { SetMode(kByNick); });
    connect(m_byUid, &QRadioButton::clicked, this, [this] { SetMode(kByUid); });
    SetMode(kOnline);
}

QString CSearchModeDlg::Nick() const
{
    return m_nickEdit->text();
}

QString CSearchModeDlg::UidText() const
{
    return m_uidEdit->text().trimmed();
}

void CSearchModeDlg::SetMode(int mode)
{
    m_mode = mode;
    m_online->setChecked(mode == kOnline);
    m_byNick->setChecked(mode == kByNick);
    m_byUid->setChecked(mode == kByUid);
    m_nickEdit->setEnabled(mode == kByNick);
    m_uidEdit->setEnabled(mode == kByUid);
    if (mode == kByNick)
        m_nickEdit->setFocus();
    else if (mode == kByUid)
        m_uidEdit->setFocus();
}

void CSearchModeDlg::OnSetActive()
{
    m_nickEdit->setEnabled(m_mode == kByNick);
    m_uidEdit->setEnabled(m_mode == kByUid);
}

bool CSearchModeDlg::CheckInput()
{
    const auto warn = [this](const char* text) {
        Prompter().MessageBox(this, QString::fromUtf8(text), QStringLiteral("警告"), MB_OK | MB_ICONWARNING);
        return false;
    };
    if (m_mode == kByNick && Nick().isEmpty())
        return warn("  请输入要查询的用户帐号。  ");
    if (m_mode != kByUid)
        return true;
    if (UidText().isEmpty())
        return warn("  请输入要查询的用户ID号。  ");
    bool number = false;
    const qulonglong uid = UidText().toULongLong(&number);
    // Text, and ids below the first user id, are no user ids.
    if (!number || uid < kFirstUserUid || uid > 0xFFFFFFFFull)
        return warn("  请输入合法的用户ID号。  ");
    return true;
}
