#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLineEdit;

// The network settings of the login panel: the proxy type and, for an HTTP proxy, its server, port,
// user and password. The values go to the program's settings only; the login hands them on.
class CNetSettingDlg : public QDialog {
    Q_OBJECT

public:
    explicit CNetSettingDlg(QWidget* parent);

    void OnTypeChanged(int index);
    // Takes the fields; stays open with the standard message when the port is not a port number.
    void OnOK();

    QComboBox* m_typeList = nullptr;
    QLineEdit* m_hostEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    std::uint32_t m_nPort = 0;

private:
    void SetFieldsEditable(bool editable);
};
