/*
 * Shows one received call: the header labels inherited from the viewer base sit above a chat frame
 * that displays the content with emoticons. OnInitDialog prepares that frame's edit control, then
 * ShowCall parses the record and fills header and view, so the two run in that order. The record
 * text stays in m_strRecord, from which OnAnswer starts a reply.
 */
#include "CallRecvDlg.h"

#include "CallController.h"
#include "CallRecord.h"
#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "GbkText.h"
#include "Prompter.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

CCallRecvDlg::CCallRecvDlg() : CCallViewerDlg(QStringLiteral("接收到的呼叫"), QStringLiteral("发送人："))
{
    setObjectName(QStringLiteral("callRecvDlg"));
    m_frame = new ChatViewFrame(this);
    m_frame->setObjectName(QStringLiteral("view%1").arg(kViewFrameId));
    m_frame->Create(this, QRect(0, 0, 360, 160));
    m_frame->show();
    // Rows 0 to 2 hold the base class's captions and labels, so the view starts at row 3, which
    // takes the spare height.
    m_grid->addWidget(m_frame, 3, 0, 1, 2);
    m_grid->setRowStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddButton(IDOK, QStringLiteral("回复(&R)")));
    buttons->addWidget(AddButton(IDCANCEL, QStringLiteral("关闭(&C)")));
    m_grid->addLayout(buttons, 4, 0, 1, 2);
    resize(400, 300);
    connect(Button(IDOK), &QPushButton::clicked, this, &CCallRecvDlg::OnAnswer);
    connect(Button(IDCANCEL), &QPushButton::clicked, this, &QWidget::close);
}

CChatRichEd* CCallRecvDlg::View() const
{
    return m_frame->GetRichEdit();
}

void CCallRecvDlg::OnInitDialog()
{
    SetBackgroundBitmap(kCallBackground);
    CChatRichEd* view = View();
    if (!view)
        return;
    view->SetTextLimit(kTextLimit);
    view->ShowClearCommand(0);
    view->SetOwnerUid(g_dwLoginUid);
    view->SetDisplayOnly(1);
    QTextCharFormat format = CChatRichEd::StandardFormat();
    // A size of 0 or less means the format sets no point size and is left alone. Otherwise the
    // size grows by 1.3 and drops its fraction: 9 gives 11.7, hence 11.
    if (format.fontPointSize() > 0)
        format.setFontPointSize(static_cast<int>(format.fontPointSize() * 1.3));
    view->SetDefaultFormat(format);
}

void CCallRecvDlg::ShowCall(const char* record)
{
    m_strRecord = record ? record : "";
    const auto fields = ReadCallFields(m_strRecord.c_str());
    if (!fields) {
        ClearHeader();
        return;
    }
    const UserRecord* sender = FindContact(fields->src);
    ShowHeader(sender ? GbkToQString(sender->nick) : QString::number(fields->src), fields->timenow, fields->subject);
    if (CChatRichEd* view = View()) {
        view->ClearContent();
        view->AppendTextWithEmoticons(fields->content, view->DefaultFormat());
    }
}

void CCallRecvDlg::OnAnswer()
{
    // Once the holder is gone there is no controller, and the button just closes the window.
    if (CCallController* calls = Calls())
        calls->OpenMsgCompose(m_strRecord.c_str(), kCallViewReceived);
    close();
}
