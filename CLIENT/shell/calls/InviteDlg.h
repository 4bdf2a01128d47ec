#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

class CContactTreeHost;
class QLineEdit;
class QPushButton;

// "邀请": the accounts to invite into a discussion group, typed or picked with the recipient chooser.
// Modal; after IDOK Invited() holds the accounts.
class CInviteDlg : public QDialog {
    Q_OBJECT

public:
    enum : int { IDC_ACCOUNTS = 1034, IDC_ADDRESS_BOOK = 1970 };

    CInviteDlg(const CContactTreeHost& contacts, QWidget* parent);

    const std::vector<std::uint32_t>& Invited() const { return m_invited; }
    QLineEdit& Accounts() const { return *m_accounts; }
    QPushButton* Button(int id) const;
    void SetChooserLimit(int limit) { m_nChooserLimit = limit; }
    // The members already in: the chooser does not offer them.
    void SetMembers(std::set<std::uint32_t> uids) { m_members = std::move(uids); }

    void OnInvite();
    void OnAddressBook();

protected:
    // What the group invite dialog changes of this design.
    struct Layout {
        int accountsId;
        int addressBookId;
        int chooserMode;
        QString caption;
    };
    CInviteDlg(const CContactTreeHost& contacts, QWidget* parent, const Layout& design);

private:
    const CContactTreeHost& m_contacts;
    Layout m_layout;
    QLineEdit* m_accounts;
    QPushButton* m_invite;
    QPushButton* m_close;
    QPushButton* m_addressBook;
    std::vector<std::uint32_t> m_invited;
    int m_nChooserLimit = 30;
    std::set<std::uint32_t> m_members;
};
