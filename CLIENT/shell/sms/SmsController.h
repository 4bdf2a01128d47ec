#pragma once

#include <QPointer>

class CUserLists;
class CSmsRecordDlg;
struct PeerControlRecord;

// The one short-message record window of the main window: raised when it exists, else made. The window has
// no parent; it ends with this.
class CSmsController {
public:
    explicit CSmsController(CUserLists& users);
    ~CSmsController();

    CSmsRecordDlg* Open();
    CSmsRecordDlg* Window() const;
    // A short message's result: the refusal or acceptance of the request, and the relayed "sms" notice, whose
    // "yes" is kept as a short-message record.
    int ForwardSmsResult(const char* tid, int success);
    int OnSmsResult(const PeerControlRecord& record);

private:
    CUserLists& m_users;
    QPointer<CSmsRecordDlg> m_window;
};
