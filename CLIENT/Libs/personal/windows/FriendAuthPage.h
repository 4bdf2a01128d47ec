#pragma once

#include "SettingsPage.h"

#include <array>

class QRadioButton;

// "身份验证": who may add the user as a friend.
class CFriendAuthPage : public CSettingsPage {
    Q_OBJECT

public:
    CFriendAuthPage(PersonalSettingsRecord& record, QWidget* parent);
    void Collect() override;

    QRadioButton* Choice(int value) const { return m_choices[static_cast<std::size_t>(value)]; }

private:
    std::array<QRadioButton*, 3> m_choices{};
    std::uint32_t m_value;
};
