/*
 * Declares a page that keeps each contact text both as a string and as a line edit. The dialog
 * sets whether it is editable right after making it, calls LoadFrom and then ShowData for each
 * record, and collects the values with SaveTo when a profile is sent.
 */
#pragma once

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLineEdit;
struct UserRecord;

// The contact data page: address, e-mail, home page, mobile and fixed phone, and who may see them.
class CDetail3Dlg : public QWidget {
    Q_OBJECT

public:
    explicit CDetail3Dlg(QWidget* parent = nullptr);

    void SetEditable(bool editable) { m_editable = editable; }
    void LoadFrom(const UserRecord& record);
    void ShowData();
    void SaveTo(UserRecord& record) const;

    // The dialog runs both numbers through its character check before it sends.
    const QString& Mobile() const { return m_mobile; }
    const QString& Phone() const { return m_phone; }
    QLineEdit* PhoneEdit() const { return m_phoneEdit; }
    QLineEdit* MobileEdit() const { return m_mobileEdit; }
    QButtonGroup* PrivacyButtons() const { return m_privacy; }

private:
    bool m_editable = false;
    QString m_address;
    QString m_email;
    QString m_homepage;
    QString m_mobile;
    QString m_phone;
    int m_privacyChoice = 0;

    // These pointers have no initial value, so the constructor must set them before a getter is
    // used.
    QLineEdit* m_addressEdit;
    QLineEdit* m_emailEdit;
    QLineEdit* m_homepageEdit;
    QLineEdit* m_mobileEdit;
    QLineEdit* m_phoneEdit;
    QButtonGroup* m_privacy;
};
