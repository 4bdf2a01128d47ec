#pragma once

#include "CallViewerDlg.h"

class QTextEdit;
class QTreeWidget;

// "已经发送的呼叫": one sent call with its recipients; "查看回复记录(&V)" folds out the replies that came for
// it (received calls answering its callid), "重发(&R)" sends it again.
class CCallSentDlg : public CCallViewerDlg {
    Q_OBJECT

public:
    enum : int { IDC_REPLIES = 1192, IDC_CONTENT = 1182, IDC_FOLD = 1968 };
    static constexpr int kReplyAreaHeight = 150;

    CCallSentDlg();

    void OnInitDialog();
    void ShowCall(const char* record);
    void OnFold();
    void OnResend();
    void OpenSelectedReply();

    bool RepliesShown() const { return m_bRepliesShown; }
    int ReplyCount() const { return m_nReplies; }
    QTreeWidget& Replies() const { return *m_replies; }
    QTextEdit& Content() const { return *m_content; }

private:
    void LoadReplies();

    QTextEdit* m_content;
    QTreeWidget* m_replies;
    std::string m_strCallId;
    int m_nReplies = 0;
    int m_nFullHeight = 0;
    bool m_bRepliesShown = false;
};
