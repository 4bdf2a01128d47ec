/*
 * Declares the page that the dialog creates only for editing. The add permission travels through
 * the record, while the passwords leave through getters and are not part of SaveTo.
 */
#pragma once

#include <QString>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
struct UserRecord;

// The account security page of the signed-in user: the password change and who may add the user.
class CDetail4Dlg : public QWidget {
    Q_OBJECT

public:
    // Limit for each of the three password edits, counted in characters of the edit and not in the
    // GBK bytes the dialog later makes of them.
    static constexpr int kPasswordLimit = 16;

    explicit CDetail4Dlg(QWidget* parent = nullptr);

    void LoadFrom(const UserRecord& record);
    void ShowData();
    void SaveTo(UserRecord& record) const;

    // Ask this before using the passwords: the strings keep their text when the box is unchecked
    // again.
    bool ChangesPassword() const { return m_changePassword; }
    const QString& OldPassword() const { return m_oldPassword; }
    const QString& NewPassword() const { return m_newPassword; }
    const QString& ConfirmPassword() const { return m_confirmPassword; }

    QCheckBox* ChangeBox() const { return m_changeBox; }
    QLineEdit* OldEdit() const { return m_oldEdit; }
    QLineEdit* NewEdit() const { return m_newEdit; }
    QLineEdit* ConfirmEdit() const { return m_confirmEdit; }
    QButtonGroup* AuthButtons() const { return m_auth; }

private:
    bool m_changePassword = false;
    int m_authChoice = 0;
    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmPassword;

    QCheckBox* m_changeBox;
    QButtonGroup* m_auth;
    QLineEdit* m_oldEdit;
    QLineEdit* m_newEdit;
    QLineEdit* m_confirmEdit;
};
