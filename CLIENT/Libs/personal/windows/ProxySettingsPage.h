#pragma once

#include "SettingsPage.h"

#include <array>

class QComboBox;
class QLineEdit;

// "网络设置": no proxy or an HTTP proxy with its address, port, user and password.
class CProxySettingsPage : public CSettingsPage {
    Q_OBJECT

public:
    CProxySettingsPage(PersonalSettingsRecord& record, QWidget* parent);
    void Collect() override;

    QComboBox* KindList() const { return m_kinds; }
    // Address, port, user, password.
    QLineEdit* Edit(int index) const { return m_edits[static_cast<std::size_t>(index)]; }

private:
    void SetEditsReadOnly(bool readOnly);

    QComboBox* m_kinds;
    std::array<QLineEdit*, 4> m_edits{};
};
