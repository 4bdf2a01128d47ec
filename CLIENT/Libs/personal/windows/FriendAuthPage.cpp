/*
 * Offers three radio buttons for friendAuth, values 0 to 2 from top to bottom. A click changes
 * only m_value and emits Modified; Collect writes the record.
 */
#include "FriendAuthPage.h"

#include "PersonalSettingsRecord.h"

#include <QRadioButton>

CFriendAuthPage::CFriendAuthPage(PersonalSettingsRecord& record, QWidget* parent)
    : CSettingsPage(record, QStringLiteral("身份验证"), parent), m_value(record.friendAuth)
{
    const QString texts[] = {QStringLiteral("允许任何人加我为好友"), QStringLiteral("需要身份认证才能加我为好友"),
                             QStringLiteral("不允许任何人加我为好友")};
    for (std::uint32_t i = 0; i < m_choices.size(); ++i) {
        auto* choice = new QRadioButton(texts[i], this);
        choice->setGeometry(24, ContentTop() + static_cast<int>(i) * 28, 260, 22);
        // A stored value above 2 checks no button and is written back unchanged unless one is
        // clicked.
        choice->setChecked(i == record.friendAuth);
        connect(choice, &QRadioButton::clicked, this, [this, i] {
            m_value = i;
            Q_EMIT Modified();
        });
        m_choices[i] = choice;
    }
}

void CFriendAuthPage::Collect()
{
    m_record.friendAuth = m_value;
}
