#pragma once

#include "WindowTable.h"

#include <QDialog>

#include <string>

// "正在连接服务器，请等待......": opens the TCP connection to a conference server and waits, at most
// 10000 ms, for the connection and the answer to its cipher proposal. The main window passes the
// connection's events (WM_SERVER_MESSAGE 51, 52, 53, 57) on to it while it runs.
class CMcuConnectDlg : public QDialog, public IWindowReceiver {
public:
    static constexpr int kResultRunning = -1;
    static constexpr int kResultFailed = 0;
    static constexpr int kResultConnected = 1;
    static constexpr int kResultClosed = 2;
    static constexpr UINT kTimeoutMs = 10000;

    explicit CMcuConnectDlg(QWidget* parent = nullptr);

    void SetTarget(const char* address, int port);
    int GetResult() const { return m_result; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    // Starts the connection and the time limit, then runs modally; the result.
    int Run();

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    void Finish();

    std::string m_serverAddress;
    int m_serverPort = 0;
    int m_result = kResultRunning;
    CWindowRegistration m_registration{*this, *this};
};
