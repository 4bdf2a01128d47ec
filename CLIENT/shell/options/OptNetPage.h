#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;

// The proxy page of the options sheet, with the server address, the two server ports and the
// short-message service number in hidden fields. Any change sets m_bChanged; only then does the sheet's
// owner apply the page.
class COptNetPage : public QWidget {
    Q_OBJECT

public:
    // Takes the proxy fields from the current connection settings.
    explicit COptNetPage(QWidget* parent = nullptr);

    // Shows the fields; the sheet calls it once before it runs.
    void OnInitDialog();
    // Takes the edits into the fields.
    void TakeFields();
    // The proxy fields become the connection settings and are stored for the machine.
    bool ApplyProxy() const;

    int m_bChanged = 0;
    QString m_strServerHost;
    QString m_strTcpPort;
    QString m_strUdpPort;
    QString m_strSmsSerial;
    QString m_strProxyHost;
    QString m_strProxyPassword;
    QString m_strProxyUser;
    unsigned m_nProxyPort = 0;
    int m_nProxyType = 0;

private:
    void OnProxyTypeChanged(int index);
    QLineEdit* AddEdit(int id, int maxLength);

    bool m_bFilling = false;
    QComboBox* m_proxyType;
    QLineEdit* m_proxyHost;
    QLineEdit* m_proxyPort;
    QLineEdit* m_proxyUser;
    QLineEdit* m_proxyPassword;
    QLineEdit* m_serverHost;
    QLineEdit* m_tcpPort;
    QLineEdit* m_udpPort;
    QLineEdit* m_smsSerial;
};
