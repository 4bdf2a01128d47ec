#pragma once

#include "CallViewerDlg.h"

class ChatViewFrame;
class CChatRichEd;

// "接收到的呼叫": one received call, its content shown with emoticons; "回复(&R)" answers it.
class CCallRecvDlg : public CCallViewerDlg {
    Q_OBJECT

public:
    static constexpr int kViewFrameId = 11146;
    static constexpr int kTextLimit = 304;

    CCallRecvDlg();

    void OnInitDialog();
    // Shows the record; a record that lacks a field leaves the window empty.
    void ShowCall(const char* record);
    void OnAnswer();

    CChatRichEd* View() const;

private:
    ChatViewFrame* m_frame;
};
