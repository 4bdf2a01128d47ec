#pragma once

#include "SettingsPage.h"

class QLineEdit;
class QPlainTextEdit;

// "个人资料": the number and user name (read-only), the nickname and the signature.
class CPersonalInfoPage : public CSettingsPage {
    Q_OBJECT

public:
    static constexpr int kNicknameLimit = 32;
    static constexpr int kSignatureLimit = 100;

    CPersonalInfoPage(PersonalSettingsRecord& record, QWidget* parent);
    void Collect() override;

    QLineEdit* NumberEdit() const { return m_number; }
    QLineEdit* NicknameEdit() const { return m_nickname; }
    QPlainTextEdit* SignatureEdit() const { return m_signature; }

private:
    QLineEdit* m_number;
    QLineEdit* m_userName;
    QLineEdit* m_nickname;
    QPlainTextEdit* m_signature;
};
