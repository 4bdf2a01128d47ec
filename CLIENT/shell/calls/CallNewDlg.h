#pragma once

#include "CallWindow.h"
#include "WindowTable.h"

#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

class CSendingWaitDlg;
class QLineEdit;
class QPushButton;
class QTextEdit;

// "新建呼叫": the signed-in user writes a call message to one or more contacts. One "CAL" goes to each
// recipient, the first at once and the others one every 300 ms under a wait box; once the last has gone,
// the call is stored among the sent calls with its recipient list. Several can be open at once.
class CCallNewDlg : public CCallWindow, public IWindowReceiver {
    Q_OBJECT

public:
    enum : int {
        IDC_RECIPIENTS = 1034,
        IDC_SUBJECT = 1168,
        IDC_CONTENT = 1170,
        IDC_IMPORT = 1177,
        IDC_ADDRESS_BOOK = 1965,
        IDC_EXPORT = 1178,
    };
    static constexpr UINT_PTR TIMER_NEXT_RECIPIENT = 1;
    static constexpr UINT kSendStep = 300;
    static constexpr int kRecipientTextMax = 500;

    CCallNewDlg();
    // The most recipients the chooser and the typed list accept; never above 1500, which is also what a
    // limit of 0 or less (the server named no maximum) gives.
    void SetGroupSendLimit(int limit);
    int GroupSendLimit() const { return m_nGroupSendLimit; }
    void OnInitDialog();

    // Prepares the window from a stored call: an answer to its sender, or the same call sent again.
    void LoadForReply(const char* record);
    void LoadForResend(const char* record);

    void OnSend();
    void OnAddressBook();
    void OnImport();
    void OnExport();

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    QLineEdit& Recipients() const { return *m_recipients; }
    QLineEdit& Subject() const { return *m_subject; }
    QTextEdit& Content() const { return *m_content; }
    const std::string& CallId() const { return m_strCallId; }
    bool IsReply() const { return m_bReply != 0; }
    CSendingWaitDlg* WaitBox() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ParseRecipients();
    bool SendTo(int position);
    void StoreSentRecord(char* request, std::size_t size) const;
    void StopSending(int position);
    void CloseWaitBox();
    void Warn(UINT textId);

    CWindowRegistration m_registration;
    QLineEdit* m_recipients;
    QLineEdit* m_subject;
    QTextEdit* m_content;
    std::uint32_t m_bReply = 0;
    std::string m_strCallId;
    std::vector<std::uint32_t> m_recipientUids;
    int m_nGroupSendLimit = 0;
    int m_nNextPosition = 0;
    QPointer<CSendingWaitDlg> m_pWaitDlg;
    std::string m_strSendSubject;
    std::string m_strSendContent;
};
