#pragma once

// Logging in through the login panel against the scripted server.

#include "ClientSettings.h"
#include "LoginDlg.h"
#include "MainDlg.h"
#include "MyButton.h"
#include "RefusingPort.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace shelltest {

// A port on 127.0.0.1 where nobody listens, nor will while the test runs.
inline quint16 DeadPort()
{
    return vortest::RefusingPort();
}

// The login's ports: the first, then the second, then the third when it is above 0.
inline void LoginPorts(quint16 first, quint16 second, quint16 third = 0)
{
    g_Settings.nTcpPort = first;
    g_Settings.nAltServerPort1 = second;
    g_Settings.nAltServerPort2 = third;
}

// Types the uid and password into the login panel and presses its button.
inline void TypeAndLogin(CLoginDlg& panel, const char* uid = "10001", const char* password = "secret")
{
    panel.m_uidList->setEditText(QString::fromLatin1(uid));
    panel.m_passwordEdit->setText(QString::fromLatin1(password));
    panel.m_loginButton->click();
}

inline void TypeAndLogin(CMainDlg& main, const char* uid = "10001", const char* password = "secret")
{
    TypeAndLogin(*main.LoginPanel(), uid, password);
}

// Clicks into a field, replaces what it holds by typing text.
inline void RetypeField(QLineEdit* field, const char* text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

// As a user does: clicks into the uid and password fields, types into them, clicks the login button.
inline void KeyInAndLogin(CMainDlg& main, const char* uid = "10001", const char* password = "secret")
{
    CLoginDlg& panel = *main.LoginPanel();
    RetypeField(panel.m_uidList->lineEdit(), uid);
    RetypeField(panel.m_passwordEdit, password);
    QTest::mouseClick(panel.m_loginButton, Qt::LeftButton);
}

// Logs in to the server on port (the other ports lead nowhere).
inline void LoginThroughPanel(CMainDlg& main, quint16 port)
{
    LoginPorts(port, DeadPort());
    TypeAndLogin(main);
}

} // namespace shelltest
