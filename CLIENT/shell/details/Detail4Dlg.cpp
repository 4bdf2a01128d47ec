/*
 * Builds the page for the password change and the add permission, and mirrors what the user enters
 * in plain members. Signals copy the check box state, the chosen radio id and the typed texts into
 * those members, so the getters and SaveTo never read the widgets. A record goes the other way:
 * LoadFrom takes the choice and ShowData checks its button.
 */
#include "Detail4Dlg.h"

#include "DetailPageHelpers.h"
#include "UserRecord.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>

using namespace detailpages;

CDetail4Dlg::CDetail4Dlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detail4"));
    m_changeBox = new QCheckBox(QStringLiteral("开始修改"), this);
    m_changeBox->setObjectName(QStringLiteral("changePassword"));
    m_oldEdit = MakeEdit(this, "oldPassword", kPasswordLimit);
    m_newEdit = MakeEdit(this, "newPassword", kPasswordLimit);
    m_confirmEdit = MakeEdit(this, "confirmPassword", kPasswordLimit);
    m_auth = new QButtonGroup(this);
    auto* form = new QFormLayout(this);
    form->addRow(m_changeBox);
    form->addRow(QStringLiteral("旧密码："), m_oldEdit);
    form->addRow(QStringLiteral("新密码："), m_newEdit);
    form->addRow(QStringLiteral("确认新密码："), m_confirmEdit);
    // Ids run 0, 1, 2 in the order of the texts and are stored as netsec, so reordering the texts
    // would change what a saved value means.
    int id = 0;
    for (const char* text : {"允许任何人把我加为好友", "需要身份验证才能把我加为好友", "不允许任何人把我加为好友"}) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        m_auth->addButton(button, id++);
        form->addRow(button);
    }
    for (QLineEdit* edit : {m_oldEdit, m_newEdit, m_confirmEdit}) {
        edit->setEchoMode(QLineEdit::Password);
        // Matches the unchecked box; toggled fires only on a change and would not set this first
        // state.
        edit->setEnabled(false);
    }
    connect(m_changeBox, &QCheckBox::toggled, this, [this](bool on) {
        m_changePassword = on;
        for (QLineEdit* edit : {m_oldEdit, m_newEdit, m_confirmEdit})
            edit->setEnabled(on);
    });
    connect(m_auth, &QButtonGroup::idClicked, this, [this](int choice) { m_authChoice = choice; });
    connect(m_oldEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_oldPassword = text; });
    connect(m_newEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_newPassword = text; });
    connect(m_confirmEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_confirmPassword = text; });
}

void CDetail4Dlg::LoadFrom(const UserRecord& record)
{
    // A value outside 0..2, such as -1 or 5, becomes 0, because ShowData would get a null button
    // for an id that was not added.
    m_authChoice = record.netsec >= 0 && record.netsec <= 2 ? record.netsec : 0;
}

void CDetail4Dlg::ShowData()
{
    m_auth->button(m_authChoice)->setChecked(true);
}

void CDetail4Dlg::SaveTo(UserRecord& record) const
{
    record.netsec = static_cast<std::int8_t>(m_authChoice);
}
