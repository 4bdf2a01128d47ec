#pragma once

#include "SettingsPage.h"

#include <cstdint>
#include <vector>

class CParaCheckBox;
class QLineEdit;

// "常规设置": the option boxes, each changing its flag in the record at once, and the idle minutes, kept
// in their box until collected and editable only while "自动转换状态" is checked.
class CGeneralSettingsPage : public CSettingsPage {
    Q_OBJECT

public:
    CGeneralSettingsPage(PersonalSettingsRecord& record, QWidget* parent);
    void Collect() override;

    CParaCheckBox* Box(const QString& text) const;
    QLineEdit* MinutesEdit() const { return m_minutes; }

private:
    struct Option {
        CParaCheckBox* box;
        std::uint32_t* flag;
    };

    std::vector<Option> m_options;
    QLineEdit* m_minutes;
};
